#pragma once
// Words of the bench's texts (fault texts, scenario files, operator scripts):
// one trim and one way of quoting a word in an error message.
#include <string>
#include <string_view>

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

// The word as an error message shows it: in double quotes.
inline std::string quoted(std::string_view w) {
    std::string s = "\"";
    s += w;
    s += '"';
    return s;
}
