#pragma once
// Words of the bench's texts (fault texts, scenario files, operator scripts,
// the command line): one trim, one way of quoting the user's input in an
// error message (quote), one check that a file is text, and one "did you mean".
//
// Input reaches a message only through visible() (quote uses it): a byte
// that would not show on the user's terminal, or would act on it, shows as
// an escape instead, so that a NUL, a byte-order mark or a file of binary
// junk can be seen in the message and never reaches the terminal raw.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "faults/utf8.h"

// Blanks around a word: space, tab, and the carriage return of a file
// written on another system.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

namespace words_detail {

// Characters that show as nothing or as a plain blank, or that turn the
// text around them: the byte-order mark, zero-width spaces and joiners,
// direction marks and embeddings, the no-break and other wide spaces, the
// soft hyphen, variation selectors, tags, and the C1 controls.
inline bool invisible(std::uint32_t cp) {
    return (cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x115F || cp == 0x1160 ||
           cp == 0x17B4 || cp == 0x17B5 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0x3164 ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || (cp >= 0xFFF0 && cp <= 0xFFFB) ||
           (cp >= 0x1D173 && cp <= 0x1D17A) || (cp >= 0xE0000 && cp <= 0xE0FFF);
}

// "\\x0A", "\\uFEFF": prefix and v in upper-case hex, digits long.
inline std::string hex_escape(std::string_view prefix, std::uint32_t v, int digits) {
    std::string text(prefix);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += "0123456789ABCDEF"[(v >> shift) & 0xFu];
    return text;
}

} // namespace words_detail

// The text with every byte that would not show as itself escaped: \0, \t,
// \r, \n (when not keep_newlines), \xNN for the other control characters,
// for DEL and for a byte that is not UTF-8, \uFEFF (\U000E0001 above FFFF)
// for an invisible character. Printable ASCII and visible UTF-8 stay as
// they are; a backslash stays a backslash. Escaped text escapes to itself.
inline std::string visible(std::string_view text, bool keep_newlines = false) {
    using namespace words_detail;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        const std::size_t n = utf8_at(text, i, cp);
        if (n == 0) {
            out += hex_escape("\\x", b, 2);
            ++i;
            continue;
        }
        if (n == 1) {
            if (b == '\n' && keep_newlines)
                out += '\n';
            else if (b == 0)
                out += "\\0";
            else if (b == '\t')
                out += "\\t";
            else if (b == '\r')
                out += "\\r";
            else if (b == '\n')
                out += "\\n";
            else if (b < 0x20 || b == 0x7F)
                out += hex_escape("\\x", b, 2);
            else
                out += static_cast<char>(b);
        } else if (invisible(cp)) {
            out += (cp > 0xFFFF ? hex_escape("\\U", cp, 8) : hex_escape("\\u", cp, 4));
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// The longest piece of the user's input that a message quotes whole.
inline constexpr std::size_t QUOTED_MAX = 80;

// The word as an error message shows it: in double quotes, made visible,
// and cut with "..." after QUOTED_MAX characters, so that a line of binary
// junk does not fill the terminal.
inline std::string quote(std::string_view w) {
    std::string shown = visible(w);
    if (shown.size() > QUOTED_MAX) {
        std::size_t cut = QUOTED_MAX;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        shown = shown.substr(0, cut) + "...";
    }
    return "\"" + shown + "\"";
}

// Why a file is not a text the bench can read, "" when it is: the first NUL,
// control character (other than tab, carriage return and line feed) or byte
// that is not UTF-8, by line and column ("line 3, column 7: the byte \x00
// (a NUL)"). A byte-order mark at the very start is allowed; skip_bom takes
// it off. With most_bytes, a text that goes on past its first most_bytes
// bytes is refused where it passes them, too_long saying why.
inline std::string not_text_problem(std::string_view text, std::size_t most_bytes = std::string_view::npos,
                                    std::string_view too_long = {}) {
    using namespace words_detail;
    int line = 1, column = 1;
    for (std::size_t i = 0; i < text.size();) {
        if (i >= most_bytes)
            return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + std::string(too_long);
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        const std::size_t n = utf8_at(text, i, cp);
        std::string what;
        if (n == 0)
            what = "the byte " + hex_escape("\\x", b, 2) + ", which is not UTF-8";
        else if (b == 0)
            what = "a NUL byte (\\0)";
        else if (n == 1 && (b < 0x20 || b == 0x7F) && b != '\t' && b != '\r' && b != '\n')
            what = "the control character " + hex_escape("\\x", b, 2);
        if (!what.empty())
            return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what +
                   " (the file must be plain text)";
        if (b == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        i += n;
    }
    return "";
}

inline std::string_view skip_bom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

// Edits (insert, delete, change, swap two neighbours) between a and b.
inline std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The candidate that word is most likely a slip of, "" when none is close:
// one edit in a short word, about one in three in a longer one; case does
// not count as an edit, and a candidate that ends in ".word" (a fault's
// name without its family) is a match.
inline std::string nearest_word(std::string_view word, const std::vector<std::string_view>& candidates) {
    auto lower = [](std::string_view s) {
        std::string l(s);
        for (char& c : l)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return l;
    };
    const std::string w = lower(word);
    if (w.empty())
        return "";
    std::string best;
    std::size_t best_distance = std::max<std::size_t>(1, w.size() / 3) + 1;
    for (const std::string_view c : candidates) {
        if (c == word)
            return ""; // the word is a candidate: nothing to suggest
        const std::string l = lower(c);
        const bool family_left_out =
            l.size() > w.size() && l.compare(l.size() - w.size(), w.size(), w) == 0 && l[l.size() - w.size() - 1] == '.';
        // No edit distance is below the difference of the lengths: a word far
        // longer than every candidate (a pasted paragraph) costs no table.
        const std::size_t gap = l.size() > w.size() ? l.size() - w.size() : w.size() - l.size();
        if (!family_left_out && gap >= best_distance)
            continue;
        const std::size_t d = family_left_out ? 0 : edit_distance(w, l);
        if (d < best_distance) {
            best_distance = d;
            best = std::string(c);
        }
    }
    return best;
}

// ", did you mean \"x\"?" for the nearest candidate, or "": for a message
// that goes on after the word it quotes.
inline std::string did_you_mean(std::string_view word, const std::vector<std::string_view>& candidates) {
    const std::string best = nearest_word(word, candidates);
    return best.empty() ? "" : ", did you mean " + quote(best) + "?";
}
