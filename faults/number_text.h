#pragma once
// A number as the bench's texts write it (fault parameters, scenario files,
// the command line's counts and seeds): decimal digits, or hexadecimal digits
// after 0x, and nothing else around it: no sign, no blank, no second prefix.
// The same text means the same number whatever the integer type it is read
// into; a value that does not fit that type is refused, never wrapped.
#include <charconv>
#include <string_view>
#include <system_error>

namespace number_text_detail {
inline bool is_digit(char c, int base) {
    if (c >= '0' && c <= '9')
        return true;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}
} // namespace number_text_detail

template <typename Integer>
bool parse_number_text(std::string_view text, Integer& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars takes a minus sign for a signed type: the grammar has none.
    if (text.empty() || !number_text_detail::is_digit(text[0], base))
        return false;
    Integer value{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size())
        return false;
    out = value;
    return true;
}
