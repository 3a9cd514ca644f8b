/*
 * Turns a text or a byte vector into spaced hex pairs through one shared loop; empty input gives
 * an empty string.
 */
#include "tests/support/hex_text.h"

#include <cstdio>

namespace {
std::string hex_of(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    char pair[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(bytes[i]));
        if (i != 0)
            out += ' ';
        out += pair;
    }
    return out;
}
} // namespace

std::string hex_bytes(std::string_view bytes) {
    // The length comes from the view, so embedded 0x00 bytes are shown too.
    return hex_of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) { return hex_of(bytes.data(), bytes.size()); }
