// What the card interface holds before any operation ran: its own process.
#include <gtest/gtest.h>

#include "card/commands.h"
#include "card/port.h"
#include "card/socket_table.h"
#include "slave/receive_buffers.h"

namespace {

// No select_socket may run earlier in this process. The zeros are not row 0 of the table, whose
// command address is 0x040, so socket 0 has to be selected like any other.
TEST(card_startup, current_socket_is_all_zero_before_any_selection) {
    EXPECT_EQ(sock_id, 0);
    EXPECT_EQ(sock_cmd, 0);
    EXPECT_EQ(sock_reply, 0);
    EXPECT_EQ(sock_data, 0);
    EXPECT_EQ(sock_size, 0);
}

TEST(card_startup, own_station_is_0_and_the_ports_hold_the_card_register_map) {
    EXPECT_EQ(own_station, 0);
    EXPECT_EQ(card_addr_hi_port, 0x120);
    EXPECT_EQ(card_doorbell_port, 0x122);
    EXPECT_EQ(card_addr_lo_port, 0x124);
    EXPECT_EQ(card_data_port, 0x126);
}

// Nothing may fill the buffers before this, unlike the receive tests, which start from 0xEE.
TEST(card_startup, receive_buffers_are_zero) {
    for (const auto& buffer : rx_buffer)
        for (std::uint8_t b : buffer)
            ASSERT_EQ(b, 0);
}

} // namespace
