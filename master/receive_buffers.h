#pragma once
// The master's receive buffers: sockets 0 to 3, 256 bytes each, nothing
// added after a message.
#include <cstdint>

inline constexpr int MASTER_RX_SOCKETS = 4;
inline constexpr int MASTER_RX_BYTES = 256;
extern std::uint8_t rx_buffer[MASTER_RX_SOCKETS][MASTER_RX_BYTES];
