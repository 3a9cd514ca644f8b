#pragma once
// The card's command set: a command block in a socket's command block area,
// the reply area marked pending, the doorbell, then the card's answer.
#include <cstdint>

inline constexpr std::uint8_t CMD_IDENTITY = 0x01;
inline constexpr std::uint8_t CMD_POLL = 0x02;
inline constexpr std::uint8_t CMD_MEMORY = 0x08;
inline constexpr std::uint8_t CMD_CLOSE = 0x10;
inline constexpr std::uint8_t CMD_READ_SWITCHES = 0x20;
inline constexpr std::uint8_t CMD_TRANSMIT = 0x40;
inline constexpr std::uint8_t CMD_OPEN = 0xF0;

inline constexpr std::uint8_t MEMORY_READ = 0x00;  // operand of CMD_MEMORY
inline constexpr std::uint8_t MEMORY_WRITE = 0xFF;

inline constexpr std::uint8_t REPLY_PENDING = 0xFF;
inline constexpr std::uint8_t REPLY_SOCKET_OPEN = 0xFE;
inline constexpr std::uint8_t REPLY_STATION_PRESENT = 0xC0;
inline constexpr std::uint8_t REPLY_MESSAGE_READY = 0x00;

// This station's address as last read from its switches; 0 until then.
extern std::int16_t own_station;

std::int16_t card_begin_command(std::int16_t socket, std::int16_t code); // always 0
std::int16_t card_read_switches();                    // 0..63 (a faulty card's answer as it came) or -1; also into own_station
std::int16_t card_identity();                         // firmware's station address or -1
std::int16_t card_poll_station(std::int16_t address); // reply status or -1
std::int16_t card_read_memory(std::uint16_t address); // 0..255 or -1
std::int16_t card_write_memory(std::uint16_t address, std::int16_t value);
std::int16_t card_open_socket(std::int16_t socket);   // REPLY_SOCKET_OPEN when open, or -1
std::int16_t card_close_socket(std::int16_t socket);
std::int16_t card_socket_state(std::int16_t socket);  // the reply status byte now, 0..255
