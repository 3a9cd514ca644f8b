// card_receive with the slave's buffers: five of 1025 bytes, a NUL after the message.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <cstring>
#include <string>

#include "slave/receive_buffers.h"
#include "tests/card/receive_fixture.h"

namespace {

constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz";

class slave_receive_test : public receive_fixture {
protected:
    void SetUp() override {
        receive_fixture::SetUp();
        // rx_buffer outlives a single test, so it is refilled here. The fill differs from 0, which
        // lets a test tell a written NUL from a byte that was left alone.
        std::memset(rx_buffer, 0xEE, sizeof rx_buffer);
    }
    static bool untouched(int socket) {
        for (std::uint8_t b : rx_buffer[socket])
            if (b != 0xEE)
                return false;
        return true;
    }
    // Goes through the buffers by socket number, so it relies on SLAVE_RX_SOCKETS matching the
    // first dimension of rx_buffer.
    static bool all_untouched() {
        for (int s = 0; s < SLAVE_RX_SOCKETS; ++s)
            if (!untouched(s))
                return false;
        return true;
    }
};

TEST_F(slave_receive_test, message_of_26_bytes_fills_0_to_25_and_a_nul_at_26) {
    deliver(2, 0x00, 0x11, 26, ALPHABET);
    EXPECT_EQ(card_receive(2), 0x11);
    // No length is given, so the string ends at the first NUL; without the terminator, the 0xEE
    // bytes behind the message would be included.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rx_buffer[2])), ALPHABET);
    EXPECT_EQ(rx_buffer[2][26], 0);
    EXPECT_EQ(rx_buffer[2][27], 0xEE);
    EXPECT_TRUE(untouched(1) && untouched(3)) << "other sockets' buffers";
    EXPECT_EQ(reads_of(0x122), 2u) << "a socket already ready is read twice";
    EXPECT_EQ(reads_of(0x126), 4u + 26u) << "header and message through port 0x126";
    EXPECT_TRUE(written_to(0x126).empty()) << "card_receive writes nothing into buffer memory";
}

TEST_F(slave_receive_test, count_0_leaves_just_a_nul) {
    // With no message bytes to copy, the NUL lands at index 0 and replaces the old content there.
    deliver(1, 0x00, 0x03, 0);
    EXPECT_EQ(card_receive(1), 3);
    EXPECT_EQ(rx_buffer[1][0], 0);
    EXPECT_EQ(rx_buffer[1][1], 0xEE);
}

TEST_F(slave_receive_test, waits_through_open_and_pending_until_the_message_is_in) {
    deliver(3, 0x00, 0x2F, 3, "abc");
    // The scripted bytes are open, open, pending and then 0x42, which ends the wait although it is
    // not 0. The fifth read comes from the reply area and gives 0x00.
    machine.script_in(0x122, {0xFE, 0xFE, 0xFF, 0x42});
    EXPECT_EQ(card_receive(3), 0x2F);
    EXPECT_EQ(reads_of(0x122), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(rx_buffer[3]), "abc");
}

TEST_F(slave_receive_test, result_is_the_source_whatever_status_the_header_read_gives) {
    deliver(4, 0x37, 0x09, 1, "z");
    // Both status polls on port 0x122 are scripted as 0x00, so 0x37 is met just in the header read
    // through port 0x126. It must neither stop the receive nor replace the source, 9.
    machine.script_in(0x122, {0x00, 0x00});
    EXPECT_EQ(card_receive(4), 9);
}

TEST_F(slave_receive_test, collecting_twice_gives_the_same_message) {
    deliver(1, 0x00, 0x07, 5, "hello");
    EXPECT_EQ(card_receive(1), 7);
    // Wiping the buffer makes sure that the second "hello" was copied from the card again. This
    // works because receiving leaves the header and data in card memory.
    std::memset(rx_buffer[1], 0xEE, sizeof rx_buffer[1]);
    EXPECT_EQ(card_receive(1), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(rx_buffer[1]), "hello");
}

TEST_F(slave_receive_test, largest_message_of_1024_bytes_fits_with_its_nul) {
    // 1024 message bytes and one NUL use exactly the 1025 bytes of a buffer, and 1024 is also the
    // size of socket 4's data area on the card.
    const std::string message(1024, 'm');
    deliver(4, 0x00, 0x01, 1024, message);
    EXPECT_EQ(card_receive(4), 1);
    EXPECT_EQ(rx_buffer[4][1023], 'm');
    EXPECT_EQ(rx_buffer[4][1024], 0);
}

struct no_message_case {
    const char* name;
    std::int16_t socket;
    std::uint8_t status; // stays in the reply area
    std::uint16_t count;
    std::size_t status_reads;
    std::size_t data_reads;
};
void PrintTo(const no_message_case& c, std::ostream* os) { *os << c.name; }

class slave_receive_fails : public slave_receive_test, public ::testing::WithParamInterface<no_message_case> {};

TEST_P(slave_receive_fails, gives_minus_1_and_leaves_every_buffer_alone) {
    const no_message_case& c = GetParam();
    // deliver indexes socket_table without a check, so sockets -1 and 5 must not reach it.
    if (c.socket >= 0 && c.socket < SOCKET_COUNT)
        deliver(c.socket, c.status, 0x05, c.count, std::string(c.count, 'o'));
    EXPECT_EQ(card_receive(c.socket), -1);
    EXPECT_EQ(reads_of(0x122), c.status_reads) << "reads of port 0x122";
    EXPECT_EQ(reads_of(0x126), c.data_reads) << "reads of port 0x126";
    EXPECT_TRUE(all_untouched());
}

// A first status such as 0x05, 0x01 or 0xFD ends the receive after one read. 0xFE and 0xFF start
// the bounded wait, which adds 1000 reads. An oversized count is noticed after two status and four
// header reads, before any message byte. The 2000 bytes delivered for socket 4 run from 0x800 to
// 0xFCF, past its own data area but clear of the reply areas.
INSTANTIATE_TEST_SUITE_P(
    card, slave_receive_fails,
    ::testing::Values(no_message_case{"first_status_05", 1, 0x05, 0, 1, 0},
                      no_message_case{"first_status_01", 1, 0x01, 0, 1, 0},
                      no_message_case{"first_status_fd", 1, 0xFD, 0, 1, 0},
                      no_message_case{"socket_stays_open_fe", 2, 0xFE, 0, 1 + 1000, 0},
                      no_message_case{"socket_stays_pending_ff", 3, 0xFF, 0, 1 + 1000, 0},
                      no_message_case{"count_2000_beyond_the_buffer", 4, 0x00, 2000, 2, 4},
                      no_message_case{"count_1025_one_past_the_buffer", 4, 0x00, 1025, 2, 4},
                      no_message_case{"socket_5_has_no_buffer", 5, 0x00, 0, 0, 0},
                      no_message_case{"socket_minus_1_has_no_buffer", -1, 0x00, 0, 0, 0}),
    case_name{});

} // namespace
