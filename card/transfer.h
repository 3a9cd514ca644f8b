#pragma once
// Sending a text to a station's receive socket and collecting a delivered message.
#include <cstdint>

inline constexpr std::uint8_t TRANSMIT_RETRIES_EXCEEDED = 0x80; // a status this high or higher

// Transmission status 0..255, or -1 when the doorbell or the reply failed.
std::int16_t card_transmit(std::int16_t station, std::int16_t socket, const char* text);
// Source station 0..255 with the message in that socket's receive buffer, or -1.
std::int16_t card_receive(std::int16_t socket);

// The receive buffers belong to each program, which lays them out its own way
// and describes them here (slave/receive_buffers.cpp, master/receive_buffers.cpp).
struct rx_buffer_layout {
    std::uint8_t* first;      // the buffer of socket 0; the others follow, bytes_each apart
    std::int16_t sockets;     // buffers for sockets 0 .. sockets-1
    std::uint16_t bytes_each;
    bool nul_terminated;      // a NUL goes at index count after the message
};
extern const rx_buffer_layout rx_layout;
