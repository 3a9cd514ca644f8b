#include "master/receive_buffers.h"

#include "card/transfer.h"

std::uint8_t rx_buffer[MASTER_RX_SOCKETS][MASTER_RX_BYTES] = {};

// 256 message bytes each and nothing after them: older bytes beyond a message stay.
const rx_buffer_layout rx_layout = {&rx_buffer[0][0], MASTER_RX_SOCKETS, MASTER_RX_BYTES, false};
