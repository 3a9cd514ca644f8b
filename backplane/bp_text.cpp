/*
 * Turns instants and raw bytes into text for messages; neither function keeps state between calls.
 */
#include "backplane/bp_text.h"

#include <cstdio>

using namespace sim;

std::string bp_time_text(vtime t) {
    if (t == VT_NEVER)
        return "the end of time";
    char text[48];
    // Whole seconds, then microseconds padded to six digits; anything finer is cut off, not
    // rounded.
    std::snprintf(text, sizeof text, "%llu.%06llu s", static_cast<unsigned long long>(t / VT_S),
                  static_cast<unsigned long long>(t % VT_S / VT_US));
    return text;
}

std::string bp_printable(const void* text, std::size_t size, std::size_t limit) {
    const auto* bytes = static_cast<const unsigned char*>(text);
    std::string out;
    for (std::size_t i = 0; i < size && out.size() < limit; ++i) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Room for the four characters of an escape and the terminating zero.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
    }
    return out;
}
