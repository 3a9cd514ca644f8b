#pragma once
// The card's four I/O ports, buffer addressing and the doorbell handshake.
#include <cstdint>

// Register map (8-bit ports).
//   0x120 read: status, bit 7 = ready for the next doorbell byte; write: buffer address high byte
//   0x122 read: buffer byte at the address, which stays; write: one doorbell byte
//   0x124 write: buffer address low byte
//   0x126 read/write: buffer byte at the address, which then advances by one
inline constexpr std::uint16_t CARD_ADDR_HI_PORT = 0x120;
inline constexpr std::uint16_t CARD_DOORBELL_PORT = 0x122;
inline constexpr std::uint16_t CARD_ADDR_LO_PORT = 0x124;
inline constexpr std::uint16_t CARD_DATA_PORT = 0x126;

inline constexpr std::uint8_t CARD_READY = 0x80;      // status bit: the card takes a doorbell byte
inline constexpr std::int16_t CARD_WAIT_LIMIT = 1000; // reads before a handshake wait gives up

// The port numbers every card operation uses; machine_setup loads them first thing.
extern std::uint16_t card_addr_hi_port;
extern std::uint16_t card_doorbell_port;
extern std::uint16_t card_addr_lo_port;
extern std::uint16_t card_data_port;

// One access each. port_in and peek_byte give 0..255, never negative.
std::int16_t port_in(std::uint16_t port);
std::int16_t port_out(std::uint16_t port, std::int16_t value); // writes the low 8 bits, returns value
std::int16_t peek_byte(std::uint16_t segment, std::uint16_t offset);

std::int16_t card_set_address(std::uint16_t address); // always 0
std::int16_t card_wait_ready();                        // 0 ready, 1 not within 1000 reads
std::int16_t card_ring(std::uint16_t block);           // 0 rung, 1 the card was not ready for a byte
std::int16_t card_await_reply(std::uint16_t reply);    // reply status 0..255, or -1
