// card_receive with the master's buffers: four of 256 bytes, nothing added after the message.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <cstring>
#include <string>

#include "master/receive_buffers.h"
#include "tests/card/receive_fixture.h"

namespace {

// The 26 letters sit in a NUL-terminated array, so the same name serves as deliver's std::string
// argument and as the expected text.
constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz";

class master_receive_test : public receive_fixture {
protected:
    void SetUp() override {
        receive_fixture::SetUp();
        // The base SetUp runs first, then the shared rx_buffer is refilled, because bytes from an
        // earlier test would otherwise still be there. 0xEE is not a lower-case letter, so no
        // message used here can be mistaken for the fill.
        std::memset(rx_buffer, 0xEE, sizeof rx_buffer);
    }
    static bool all_untouched() {
        for (const auto& buffer : rx_buffer)
            for (std::uint8_t b : buffer)
                if (b != 0xEE)
                    return false;
        return true;
    }
};

TEST_F(master_receive_test, message_of_26_bytes_keeps_older_bytes_beyond_it) {
    deliver(1, 0x00, 0x2A, 26, ALPHABET);
    EXPECT_EQ(card_receive(1), 0x2A);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rx_buffer[1]), 26), ALPHABET);
    // The master's variant adds no NUL, so index 26 already has to hold the old 0xEE.
    for (int i = 26; i < MASTER_RX_BYTES; ++i)
        ASSERT_EQ(rx_buffer[1][i], 0xEE) << "index " << i << " of socket 1's buffer";
}

TEST_F(master_receive_test, message_of_256_bytes_fills_the_buffer) {
    // 256 is 0x0100, which deliver splits into count high 1 and count low 0; a receiver looking
    // just at the low byte would see an empty message.
    deliver(1, 0x00, 0x01, 256, std::string(256, 'w'));
    EXPECT_EQ(card_receive(1), 1);
    EXPECT_EQ(rx_buffer[1][255], 'w');
    EXPECT_EQ(rx_buffer[2][0], 0xEE) << "the next buffer";
}

TEST_F(master_receive_test, socket_3_is_the_last_with_a_buffer) {
    // Index 3 is the last of the four buffers, and the table still has a socket 4 behind it.
    deliver(3, 0x00, 0x04, 2, "ok");
    EXPECT_EQ(card_receive(3), 4);
    EXPECT_EQ(rx_buffer[3][0], 'o');
}

struct no_message_case {
    const char* name;
    std::int16_t socket;
    std::uint16_t count;
    std::size_t port_reads;
};
void PrintTo(const no_message_case& c, std::ostream* os) { *os << c.name; }

class master_receive_fails : public master_receive_test, public ::testing::WithParamInterface<no_message_case> {};

TEST_P(master_receive_fails, gives_minus_1_and_leaves_every_buffer_alone) {
    const no_message_case& c = GetParam();
    // For socket 1 the card's own data area has 0x130 = 304 bytes, so 300 fits there and the
    // refusal comes from the 256-byte buffer.
    deliver(c.socket, 0x00, 0x05, c.count, std::string(c.count, 'o'));
    EXPECT_EQ(card_receive(c.socket), -1);
    EXPECT_EQ(machine.of_kind(hw_access_kind::port_in).size(), c.port_reads) << "port reads";
    EXPECT_TRUE(all_untouched());
}

// In 2 + 4, two reads fetch the status and four the header; the count is refused before the first
// message byte is read. Socket 4 is a valid table row, so deliver works, yet card_receive turns it
// down with 0 port reads.
INSTANTIATE_TEST_SUITE_P(card, master_receive_fails,
                         ::testing::Values(no_message_case{"count_300_beyond_the_buffer", 1, 300, 2 + 4},
                                           no_message_case{"count_257_one_past_the_buffer", 1, 257, 2 + 4},
                                           no_message_case{"socket_4_has_no_buffer", 4, 26, 0}),
                         case_name{});

} // namespace
