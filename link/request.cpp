#include "link/link.h"

namespace {
constexpr std::int16_t REQUEST_LENGTH = 5;
constexpr std::int16_t NO_REQUEST = -1;
constexpr std::uint8_t FIRST_REQUEST_DIGIT = '1';
constexpr std::uint8_t LAST_REQUEST_DIGIT = '5';
} // namespace

// Only the length and the first character count; the other four characters
// are not looked at.
std::int16_t link_request_number(std::int16_t length, const std::uint8_t* text) {
    if (length != REQUEST_LENGTH)
        return NO_REQUEST;
    if (text[0] < FIRST_REQUEST_DIGIT || text[0] > LAST_REQUEST_DIGIT)
        return NO_REQUEST;
    return static_cast<std::int16_t>(text[0] - FIRST_REQUEST_DIGIT + 1);
}
