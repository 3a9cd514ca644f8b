#pragma once
// The coordination link: one Z80-SIO channel, polled, texts ended by 0x00.
#include <cstdint>

inline constexpr std::uint16_t LINK_DATA_PORT = 0x60;
inline constexpr std::uint16_t LINK_CONTROL_PORT = 0x62;
inline constexpr std::int16_t LINK_BUFFER_SIZE = 96;
inline constexpr std::int16_t LINK_TEXT_MAX = 95;

// The last text received, 0x00 after it; not cleared between texts.
extern std::uint8_t link_buffer[LINK_BUFFER_SIZE];

void link_init();
void link_send(const char* text);
void link_wait_sent();
std::int16_t link_receive(); // length 0..95 of the text now in link_buffer

// link_receive with a bound: gives up with -1 after polls reads of RR0 that
// found no character. The slave's wait for the master's answer uses it.
std::int16_t link_receive_within(std::int32_t polls);

// The request rule: a text of exactly 5 characters beginning '1' to '5' is
// request 1 to 5; anything else is -1.
std::int16_t link_request_number(std::int16_t length, const std::uint8_t* text);
