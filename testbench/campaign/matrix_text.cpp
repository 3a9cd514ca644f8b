// The matrix as text, in columns as wide as their widest cell while the
// line fits MATRIX_TEXT_WIDTH; past that the widest columns give way and
// their cells wrap within them.
#include <algorithm>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/reports.h"

namespace {

constexpr std::size_t GAP = 2; // blanks between columns
constexpr char NO_BREAK = '\x1F'; // a blank that wrapping keeps, shown as one; no cell holds it

// Fills up but does not cut: a string already as wide as asked comes back whole and pushes the
// rest of its line to the right. Widths are counted in bytes, here and throughout the layout.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string percent(std::size_t part, std::size_t whole) {
    if (whole == 0)
        return "-";
    // Half of whole is added to round to the nearest percent, so 1 of 8 gives (100 + 4) / 8 = 13.
    return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

// For a string of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
// string is erased as intended.
void trim_right(std::string& s) { s.erase(s.find_last_not_of(' ') + 1); }

// Where a word too long for its line is best broken: after one of these.
bool break_after(char c) { return c == '-' || c == ',' || c == ':' || c == '=' || c == ';' || c == '.' || c == '_'; }

// Text in lines of at most width columns, broken at a blank (the blanks of
// the break dropped, every other one kept), or where there is none after a
// '-', ',', ':', ... or, failing that, cut.
std::vector<std::string> wrapped_lines(std::string text, std::size_t width) {
    std::vector<std::string> lines;
    while (text.size() > width) {
        // The search includes position width itself, because a blank there is dropped and the word
        // before it just fits: "abcd efgh" at width 4 breaks into "abcd" and "efgh".
        std::size_t cut = text.rfind(' ', width);
        std::size_t next = cut;
        if (cut != std::string::npos && cut > 0) {
            while (next < text.size() && text[next] == ' ')
                ++next;
            while (cut > 0 && text[cut - 1] == ' ')
                --cut;
        }
        // Without a blank, or with nothing but blanks before it, the text is cut as a long word
        // would be, so no empty line comes out. Each turn must remove something for the loop to
        // end, which takes a width of at least 1.
        if (cut == std::string::npos || cut == 0) {
            cut = width;
            for (std::size_t i = width; i > width / 2; --i)
                if (break_after(text[i - 1])) {
                    cut = i;
                    break;
                }
            next = cut;
        }
        lines.push_back(text.substr(0, cut));
        text.erase(0, next);
    }
    trim_right(text);
    lines.push_back(text);
    return lines;
}

// Pieces of `items` joined by `separator`, packed into lines of at most width
// columns: an item that does not fit on what is left of a line starts the
// next one, and an item wider than a line wraps between its words.
std::vector<std::string> pack(const std::vector<std::string>& items, const std::string& separator, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string piece = items[i] + (i + 1 < items.size() ? separator : std::string());
        std::string bare = piece;
        trim_right(bare);
        if (!line.empty() && line.size() + bare.size() <= width) {
            line += piece;
            continue;
        }
        trim_right(line);
        if (!line.empty())
            lines.push_back(line);
        std::vector<std::string> parts = wrapped_lines(bare, width);
        // The separator's blanks stay at the end of the line, for the next item.
        line = parts.back() + piece.substr(bare.size());
        parts.pop_back();
        lines.insert(lines.end(), parts.begin(), parts.end());
    }
    trim_right(line);
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// Column widths for cells of the given natural widths: as they are when the
// line fits, else the widest shrinkable column loses a column at a time.
std::vector<std::size_t> fit(std::vector<std::size_t> widths, const std::vector<bool>& shrinkable, std::size_t total) {
    auto line = [&] {
        std::size_t sum = GAP * (widths.size() - 1);
        for (std::size_t w : widths)
            sum += w;
        return sum;
    };
    // With widths 60, 70 and a fixed 5, the line is 139 wide for a total of 100. The second column
    // gives 10 until both are 60, then they take turns, the left one first, and end at 45 and 46.
    while (line() > total) {
        std::size_t widest = widths.size();
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (shrinkable[i] && widths[i] > 8 && (widest == widths.size() || widths[i] > widths[widest]))
                widest = i;
        // No shrinkable column is wider than 8 any more, so the line stays too wide rather than
        // squeezing a column further.
        if (widest == widths.size())
            break;
        --widths[widest];
    }
    return widths;
}

// One row of a table: each cell wrapped within its column, as many lines as
// the tallest cell needs; the last column is not padded.
void put_row(std::FILE* out, const std::vector<std::size_t>& widths, const std::vector<std::vector<std::string>>& cells) {
    std::size_t height = 0;
    for (const auto& c : cells)
        height = std::max(height, c.size());
    for (std::size_t line = 0; line < height; ++line) {
        std::string text;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // A cell that has run out of lines is replaced by blanks, which keeps the cells to its
            // right in their columns.
            const std::string piece = line < cells[i].size() ? cells[i][line] : std::string();
            text += i + 1 < cells.size() ? padded(piece, widths[i] + GAP) : piece;
        }
        trim_right(text);
        put_text(out, text + "\n");
    }
}

// All lines are wrapped for the deeper indent, so hanging must be at least indent to keep within
// the limit. With 2 and 6, texts are at most 94 columns, and lines reach 96 at first and 100 after
// that.
void put_wrapped(std::FILE* out, const std::string& text, std::size_t indent, std::size_t hanging) {
    const std::vector<std::string> lines = wrapped_lines(text, MATRIX_TEXT_WIDTH - hanging);
    for (std::size_t i = 0; i < lines.size(); ++i)
        put_text(out, std::string(i == 0 ? indent : hanging, ' ') + lines[i] + "\n");
}

} // namespace

std::string wrap_text(std::string_view text, std::size_t width) {
    std::string out;
    for (const std::string& line : wrapped_lines(std::string(text), width))
        out += line + "\n";
    return out;
}

std::vector<std::string> caught_by_lines(const class_coverage& c, std::size_t width) {
    // A count stays on the line of its check's last word.
    std::vector<std::string> by;
    for (const auto& [label, count] : c.caught_by)
        by.push_back(label + NO_BREAK + std::to_string(count));
    if (by.empty())
        by.push_back("-");
    std::vector<std::string> lines = pack(by, ", ", width);
    for (std::string& line : lines)
        std::replace(line.begin(), line.end(), NO_BREAK, ' ');
    return lines;
}

// "caught by Interrupt test" when the run showed what was expected; both,
// "expected / observed", when not.
std::string outcome_cell(const campaign_result& r) {
    const std::string expected = expected_summary(r.item);
    const std::string observed = observed_summary(r.observed);
    // The two summaries are compared as text, apart from the run's standing, so a difference they
    // do not mention shows in the match column and in the list of mismatches.
    return expected == observed ? expected : expected + " / " + observed;
}

void print_matrix(std::FILE* out, const campaign_runs& results) {
    std::vector<std::size_t> natural = {std::string("scenario").size(), std::string("expected / observed").size(),
                                        std::string("match").size()};
    for (const campaign_result& r : results) {
        natural[0] = std::max(natural[0], r.item.name.size());
        natural[1] = std::max(natural[1], outcome_cell(r).size());
    }
    const std::vector<std::size_t> widths = fit(natural, {true, true, false}, MATRIX_TEXT_WIDTH);
    put_text(out, "Coverage matrix: " + std::to_string(results.size()) +
                      " scenarios (the outcome once when it was the one expected; the fault below)\n\n");
    put_row(out, widths, {{"scenario"}, {"expected / observed"}, {"match"}});
    put_text(out, "  fault\n");
    for (const campaign_result& r : results) {
        put_row(out, widths, {wrapped_lines(r.item.name, widths[0]), wrapped_lines(outcome_cell(r), widths[1]), {standing_label_of(standing_of(r)).in_text}});
        for (const std::string& line : pack({r.item.fault}, "", MATRIX_TEXT_WIDTH - 2))
            put_text(out, "  " + line + "\n");
    }

    const standing_counts counts = count_standings(results);
    const std::size_t matched = counts.as_expected;
    const std::size_t mismatches = counts.not_as_expected;
    const std::size_t unexpected = counts.observed_only;
    const std::size_t errors = counts.not_run;
    if (mismatches + errors > 0) {
        put_text(out, "\nMismatches:\n");
        for (const campaign_result& r : results) {
            const run_standing s = standing_of(r);
            if (s != run_standing::not_as_expected && s != run_standing::not_run)
                continue;
            put_wrapped(out, r.item.name + " (" + r.item.fault + "):", 2, 6);
            for (const std::string& d : r.differences)
                put_wrapped(out, d, 6, 10);
        }
    }

    put_text(out, "\n");
    put_wrapped(out,
                "Coverage per fault class (caught: a row failed; hangs: the run waits for ever in a row; escaped: a fault and every "
                "row passed):",
                0, 0);
    put_text(out, "\n");
    const std::vector<class_coverage> classes = coverage_by_class(results);
    std::vector<std::size_t> class_widths = {std::string("class").size(), 4, 12, 8, 5, 5, 7, 6, 0};
    for (const class_coverage& c : classes)
        class_widths[0] = std::max(class_widths[0], c.fault_class.size());
    std::size_t used = 0;
    for (std::size_t i = 0; i + 1 < class_widths.size(); ++i)
        used += class_widths[i] + GAP;
    class_widths.back() = MATRIX_TEXT_WIDTH > used + 12 ? MATRIX_TEXT_WIDTH - used : 12;
    put_row(out, class_widths,
            {{"class"}, {"runs"}, {"caught"}, {"March C-"}, {"MATS+"}, {"hangs"}, {"escaped"}, {"passes"}, {"caught by"}});
    for (const class_coverage& c : classes) {
        const std::size_t faulty = c.faults - c.passed - c.bench_errors;
        put_row(out, class_widths,
                {{c.fault_class},
                 {std::to_string(c.faults)},
                 {std::to_string(c.caught) + " (" + percent(c.caught, faulty) + ")"},
                 {percent(c.march_c_minus, c.memory_faults)},
                 {percent(c.mats_plus, c.memory_faults)},
                 {std::to_string(c.hangs)},
                 {std::to_string(c.escaped)},
                 {std::to_string(c.passed)},
                 caught_by_lines(c, class_widths.back())});
    }
    print_textbook_comparison(out, results);
    put_text(out, "\n" + std::to_string(results.size()) + " scenarios: " + std::to_string(matched) + " as expected, " +
                 std::to_string(mismatches) + " not as expected, " + std::to_string(errors) + " not run" +
                 (unexpected > 0 ? ", " + std::to_string(unexpected) + " observed only" : std::string()) + "\n");
}
