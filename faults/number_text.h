#pragma once
// A number as the bench's texts write it (fault parameters, scenario files):
// decimal, or hexadecimal after 0x, and nothing else around it.
#include <charconv>
#include <string_view>
#include <system_error>

template <typename Integer>
bool parse_number_text(std::string_view text, Integer& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}
