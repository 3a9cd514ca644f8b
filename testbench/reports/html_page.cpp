// The parts of the bench's HTML pictures: escaping, terminals, the page.
#include "testbench/reports/html_page.h"


namespace {

// The policy: nothing but what the page carries itself.
constexpr std::string_view POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

// The row spans are written with no newline between them, so display: block on .line is what puts
// each row on its own line. With white-space: pre a row of 80 spaces still keeps its height.
constexpr std::string_view TERMINAL_CSS = R"(
figure.terminal { margin: 0; display: inline-block; vertical-align: top; }
figure.terminal figcaption { font: 600 13px/1.6 "DejaVu Sans", sans-serif; color: #444; }
figure.terminal pre.screen {
  margin: 0; padding: 10px 12px; background: #101410; color: #cfe8cf; border: 6px solid #3a3d3a;
  border-radius: 8px; box-shadow: inset 0 0 16px #000;
  font: 13px/1.25 "DejaVu Sans Mono", "Liberation Mono", monospace; white-space: pre; }
figure.terminal .line { display: block; width: 80ch; }
figure.terminal .rv { background: #cfe8cf; color: #101410; }
figure.terminal .line.marked { outline: 2px solid #ff5050; outline-offset: 1px; }
)";

// Every page's type and heading, before its own style.
constexpr std::string_view BASE_CSS = R"(
body { font: 14px/1.45 "DejaVu Sans", sans-serif; color: #1d1f1d; background: #f4f4ef; margin: 18px 24px; }
h1 { font-size: 20px; margin: 0 0 4px; }
)";

// The length of a valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    // char may be signed, and a byte of 0x80 or more would then compare as a negative number, so
    // it is looked at as unsigned.
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside s.
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

// Row r brought to exactly CONSOLE_COLUMNS characters: short rows are filled with spaces, longer
// ones cut, and a row the picture does not have comes out blank. html_terminal relies on this when
// it indexes text and marks with the same column.
std::string padded_row(const std::vector<std::string>& rows, std::size_t r) {
    std::string text = r < rows.size() ? rows[r] : std::string();
    text.resize(static_cast<std::size_t>(sim::CONSOLE_COLUMNS), ' ');
    return text;
}

} // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Each continue here goes on with the for loop, not the switch, so only a character that
        // needs no entity gets past it.
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\'':
            out += "&#39;";
            continue;
        default:
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            // Control characters other than newline and tab, a carriage return included, are
            // replaced as well, since HTML has no use for them as text.
            if (u < 0x20 && c != '\n' && c != '\t')
                out += "&#xFFFD;";
            else
                out += c;
            continue;
        }
        const std::size_t n = utf8_length(text, i);
        if (n == 0) {
            out += "&#xFFFD;";
            continue;
        }
        out.append(text.substr(i, n));
        // The loop adds one itself: a 3-byte sequence at 4 moves i to 6 here, and the next round
        // starts at 7.
        i += n - 1;
    }
    return out;
}

screen_picture picture_of(const sim::console_model& screen) {
    screen_picture p;
    for (int row = 1; row <= sim::CONSOLE_ROWS; ++row) {
        p.rows.push_back(screen.row_text(row));
        std::string marks;
        // One mark for every column, so column c of the console (counted from 1) is marks[c - 1],
        // beside the same character of the row's text.
        for (int column = 1; column <= sim::CONSOLE_COLUMNS; ++column)
            marks.push_back(screen.reverse_at(row, column) ? '#' : ' ');
        p.reverse.push_back(std::move(marks));
    }
    return p;
}

std::string html_terminal(std::string_view id, std::string_view title, const screen_picture& screen, int marked_row) {
    std::string out = "<figure class=\"terminal\" id=\"" + html_escape(id) + "\"><figcaption>" + html_escape(title) +
                      "</figcaption><pre class=\"screen\">";
    for (std::size_t r = 0; r < static_cast<std::size_t>(sim::CONSOLE_ROWS); ++r) {
        const std::string text = padded_row(screen.rows, r);
        const std::string marks = padded_row(screen.reverse, r);
        out += "<span class=\"line";
        // marked_row counts from 1 and r from 0, so a marked_row of 0 matches no row.
        if (static_cast<int>(r) + 1 == marked_row)
            out += " marked";
        out += "\" data-row=\"" + std::to_string(r + 1) + "\">";
        bool reverse = false;
        for (std::size_t c = 0; c < text.size(); ++c) {
            const bool rv = marks[c] == '#';
            // A span is opened or closed only where the marking changes: with cells 3 to 5
            // reversed, it opens before cell 3 and closes before cell 6.
            if (rv != reverse) {
                out += rv ? "<span class=\"rv\">" : "</span>";
                reverse = rv;
            }
            const char ch = text[c];
            out += html_escape(std::string_view(&ch, 1));
        }
        // A reversed run that reaches the last column meets no further change, so it is closed
        // here, before the span of the line that holds it.
        if (reverse)
            out += "</span>";
        out += "</span>";
    }
    return out + "</pre></figure>\n";
}

std::string html_page_start(std::string_view title, std::string_view page_css) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // A policy given in a meta element governs only what follows it, so it stands ahead of the
    // style and of all the scripts.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(POLICY) + "\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // page_css goes in as it is and comes last, so its rules win over equally specific ones of the
    // shared styles.
    out += "<title>" + html_escape(title) + "</title>\n<style>" + std::string(TERMINAL_CSS) + std::string(BASE_CSS) + std::string(page_css) +
           "</style>\n</head>\n<body>\n";
    return out;
}

std::string html_json_script(std::string_view id, const nlohmann::ordered_json& data) {
    // Compact output with non-ASCII text left as it is. The replace handler turns invalid UTF-8
    // into U+FFFD, where the default handler would throw.
    std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "<\/" is the same JSON string as "</"; "<!--" cannot start either.
        if (text[i] == '<' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!')) {
            // In JSON a less-than sign can stand only inside a string, so the six-character escape
            // is valid wherever this happens, and JSON.parse gives the same sign back.
            safe += "\\u003C";
            continue;
        }
        safe += text[i];
    }
    return "<script type=\"application/json\" id=\"" + html_escape(id) + "\">" + safe + "</script>\n";
}

// The code is not escaped, since entities are not decoded inside a script element. The caller must
// pass code that does not contain the closing script tag.
std::string html_script(std::string_view code) { return "<script>\n" + std::string(code) + "\n</script>\n"; }

std::string html_page_end() { return "</body>\n</html>\n"; }
