#pragma once
// The slave's receive buffers: sockets 0 to 4, 1025 bytes each, a NUL after
// every message so that each holds a text.
#include <cstdint>

inline constexpr int SLAVE_RX_SOCKETS = 5;
inline constexpr int SLAVE_RX_BYTES = 1025;
extern std::uint8_t rx_buffer[SLAVE_RX_SOCKETS][SLAVE_RX_BYTES];
