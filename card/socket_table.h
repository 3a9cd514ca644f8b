#pragma once
// The buffer memory map: five sockets, each with a command block, a reply
// area and a data area, and the current socket that card operations work on.
#include <cstdint>

struct Socket {
    std::uint16_t id;    // identifier byte on the network
    std::uint16_t cmd;   // command block
    std::uint16_t reply; // reply area; its first byte is the reply status
    std::uint16_t data;  // data area
    std::uint16_t size;  // data area size in bytes
};

inline constexpr std::int16_t SOCKET_COUNT = 5;
extern const Socket socket_table[SOCKET_COUNT];

// The current socket: a copy of the selected row, all 0 until the first selection.
extern std::uint16_t sock_id;
extern std::uint16_t sock_cmd;
extern std::uint16_t sock_reply;
extern std::uint16_t sock_data;
extern std::uint16_t sock_size;

// Makes socket n current; a number outside 0..4 changes nothing. Always 0.
std::int16_t select_socket(std::int16_t n);
