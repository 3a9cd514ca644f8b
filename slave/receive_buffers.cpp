#include "slave/receive_buffers.h"

#include "card/transfer.h"

std::uint8_t rx_buffer[SLAVE_RX_SOCKETS][SLAVE_RX_BYTES] = {};

// Room for 1024 message bytes and the NUL that makes each buffer a text.
const rx_buffer_layout rx_layout = {&rx_buffer[0][0], SLAVE_RX_SOCKETS, SLAVE_RX_BYTES, true};
