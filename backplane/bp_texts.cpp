// The backplane's texts for people: instants, a station's last primitive,
// bytes a participant wrote.
#include <cstdio>

#include "backplane/backplane.h"

using namespace sim;

// VT_NEVER is caught first, since it marks no real instant and would print as a huge number of
// seconds.
std::string bp_time_text(vtime t) {
    if (t == VT_NEVER)
        return "the end of time";
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%06llu s", static_cast<unsigned long long>(t / VT_S),
                  static_cast<unsigned long long>(t % VT_S / VT_US));
    return text;
}

// Takes a length, so zero bytes inside the text do not end it; they come out as \x00.
std::string bp_printable(const void* text, std::size_t size, std::size_t limit) {
    const auto* bytes = static_cast<const unsigned char*>(text);
    std::string out;
    // The limit is measured on the output, where an escaped byte counts as four characters.
    for (std::size_t i = 0; i < size && out.size() < limit; ++i) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
    }
    return out;
}

// Unpacks one word: the kind in the top 8 bits, the value in bits 48 to 55, the address in the low
// 20. For a port_out, value 0x3F and address 0x60 give "port_out 0x0060 <- 0x3F".
std::string bp_access_text(std::uint64_t packed) {
    auto kind = static_cast<bp_access>(packed >> 56);
    auto value = static_cast<unsigned>(packed >> 48 & 0xFF);
    auto address = static_cast<unsigned>(packed & 0xFFFFF);
    char text[64];
    switch (kind) {
    case bp_access::port_in:
        std::snprintf(text, sizeof text, "port_in 0x%04X -> 0x%02X", address, value);
        break;
    case bp_access::port_out:
        std::snprintf(text, sizeof text, "port_out 0x%04X <- 0x%02X", address, value);
        break;
    case bp_access::memory_read:
        std::snprintf(text, sizeof text, "memory_read 0x%05X -> 0x%02X", address, value);
        break;
    case bp_access::memory_write:
        std::snprintf(text, sizeof text, "memory_write 0x%05X <- 0x%02X", address, value);
        break;
    // A delay or halt has no address or value to show, so those bits are ignored.
    case bp_access::delay:
        return "delay step";
    case bp_access::halt:
        return "halt";
    // A kind without a case above also reads as no access.
    default:
        return "nothing yet";
    }
    return text;
}
