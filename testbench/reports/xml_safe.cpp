// XML 1.0 forbids most control characters even as character references, and
// a console can hold any byte (a pty read can split a character), so a text
// is decoded as UTF-8 and only what XML allows is kept.
#include <cstdint>

#include "faults/utf8.h"
#include "testbench/reports/junit_document.h"

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string xml_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t code = 0;
        const std::size_t n = utf8_at(text, i, code);
        if (n == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        const bool allowed = code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code != 0x7F && code != 0xFFFE && code != 0xFFFF);
        if (allowed)
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}
