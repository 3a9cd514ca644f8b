/*
 * Runs the card commands against the stub and checks what reaches the ports. A command marks its
 * reply byte 0xFF, writes its block into the buffer memory, sends three doorbell bytes and polls
 * the reply until the mark is gone. The table cases script the answer and compare memory, doorbell
 * and traffic with literal bytes. The later tests take the ways to -1, where the doorbell is not
 * taken or the mark stays, and the socket state read, which rings nothing.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <functional>
#include <string>
#include <vector>

#include "card/commands.h"
#include "tests/card/card_fixture.h"

namespace {

// One call with all it should leave behind. Addresses are offsets in the card's buffer memory, and
// result is the answer byte widened without sign, so 0xFE gives 254.
struct command_case {
    const char* name;
    std::function<std::int16_t()> call;
    std::uint16_t reply;               // reply area marked pending
    std::uint16_t block;               // command block written
    std::vector<std::uint8_t> bytes;   // the command block
    std::vector<std::uint8_t> ring;    // doorbell bytes
    std::uint8_t answer;               // what the card answers
    std::int16_t result;
};
void PrintTo(const command_case& c, std::ostream* os) { *os << c.name; }

class command_block_test : public card_fixture, public ::testing::WithParamInterface<command_case> {};

TEST_P(command_block_test, marks_pending_writes_the_block_rings_and_returns_the_answer) {
    const command_case& c = GetParam();
    // The answer is scripted twice because the command reads the reply port twice even when the
    // first read already shows an answer.
    machine.script_in(0x122, {c.answer, c.answer}); // the card has answered by the first poll
    EXPECT_EQ(c.call(), c.result);

    // The mark is still in memory because the script changes what the port read returns, not the
    // buffer.
    EXPECT_EQ(card.buffer[c.reply], 0xFF) << "pending mark at 0x" << std::hex << c.reply;
    EXPECT_EQ(buffer_hex(c.block, c.bytes.size()), hex_bytes(c.bytes)) << "command block at 0x" << std::hex << c.block;
    EXPECT_EQ(hex_bytes(card.doorbell), hex_bytes(c.ring)) << "doorbell bytes";
    // The pending mark goes first, then the block, nothing else.
    std::vector<std::uint8_t> data{0xFF};
    data.insert(data.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(hex_bytes(written_to(0x126)), hex_bytes(data)) << "bytes written to port 0x126";
    EXPECT_EQ(reads_of(0x122), 2u) << "reply polls of port 0x122";
}

// Socket n has its block at (n - 1) * 0x10 and its reply at 0x050 + (n - 1) * 0x80; the other
// commands use 0x040 and 0x250. Closing socket 2 therefore writes at 0x010 a block that starts 10
// 00 00 D0, the reply address high byte first, and rings 00 00 10. Memory reads and writes share
// the code 0x08 and differ in the seventh byte, 0x00 or 0xFF.
INSTANTIATE_TEST_SUITE_P(
    card, command_block_test,
    ::testing::Values(
        command_case{"read_memory_F800", [] { return card_read_memory(0xF800); }, 0x250, 0x040,
                     {0x08, 0x00, 0x02, 0x50, 0xF8, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x40}, 0x12, 0x12},
        command_case{"read_memory_8001_high_address", [] { return card_read_memory(0x8001); }, 0x250, 0x040,
                     {0x08, 0x00, 0x02, 0x50, 0x80, 0x01, 0x00, 0x00}, {0x00, 0x00, 0x40}, 0x00, 0},
        command_case{"write_memory_E1_5A", [] { return card_write_memory(0xE1, 0x5A); }, 0x250, 0x040,
                     {0x08, 0x00, 0x02, 0x50, 0x00, 0xE1, 0xFF, 0x5A}, {0x00, 0x00, 0x40}, 0x00, 0},
        command_case{"write_memory_value_1A5_sends_A5", [] { return card_write_memory(0xFFFF, 0x1A5); }, 0x250, 0x040,
                     {0x08, 0x00, 0x02, 0x50, 0xFF, 0xFF, 0xFF, 0xA5}, {0x00, 0x00, 0x40}, 0x01, 1},
        command_case{"open_socket_1", [] { return card_open_socket(1); }, 0x050, 0x000,
                     {0xF0, 0x00, 0x00, 0x50, 0x80, 0x00, 0x02, 0xD0, 0x01, 0x30, 0x00}, {0x00, 0x00, 0x00}, 0xFE, 254},
        command_case{"open_socket_4", [] { return card_open_socket(4); }, 0x1D0, 0x030,
                     {0xF0, 0x00, 0x01, 0xD0, 0xB0, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00}, {0x00, 0x00, 0x30}, 0xFE, 254},
        command_case{"close_socket_2", [] { return card_close_socket(2); }, 0x0D0, 0x010,
                     {0x10, 0x00, 0x00, 0xD0, 0x90}, {0x00, 0x00, 0x10}, 0x33, 0x33},
        command_case{"poll_station_63", [] { return card_poll_station(63); }, 0x250, 0x040,
                     {0x02, 0x00, 0x02, 0x50, 0x3F}, {0x00, 0x00, 0x40}, 0xC0, 0xC0},
        command_case{"identity", [] { return card_identity(); }, 0x250, 0x040, {0x01, 0x00, 0x02, 0x50},
                     {0x00, 0x00, 0x40}, 0x05, 5},
        command_case{"read_switches", [] { return card_read_switches(); }, 0x250, 0x040, {0x20, 0x00, 0x02, 0x50},
                     {0x00, 0x00, 0x40}, 0x2A, 42}),
    case_name{});

using command_test = card_fixture;

TEST_F(command_test, begin_command_leaves_the_address_at_offset_4_of_the_block) {
    EXPECT_EQ(card_begin_command(3, CMD_CLOSE), 0);
    // A command with parameters can go on writing data from here without setting the address
    // again. The four bytes before it are the code, a zero and socket 3's reply address, 0x0150.
    EXPECT_EQ(card.address, 0x020 + 4);
    EXPECT_EQ(buffer_hex(0x020, 4), "10 00 01 50");
    EXPECT_EQ(card.buffer[0x150], 0xFF);
}

struct switches_case {
    const char* name;
    bool doorbell_taken;
    bool answered;
    std::uint8_t answer;
    std::int16_t result;
    std::int16_t own_station_after;
};
void PrintTo(const switches_case& c, std::ostream* os) { *os << c.name; }

class read_switches_test : public card_fixture, public ::testing::WithParamInterface<switches_case> {};

TEST_P(read_switches_test, stores_what_it_returns_only_once_the_doorbell_was_taken) {
    const switches_case& c = GetParam();
    // No case answers 9, so finding it afterwards proves that nothing was stored.
    own_station = 9;
    // With this status the doorbell never becomes ready, and the command gives up before it looks
    // at the reply.
    if (!c.doorbell_taken)
        card.status = 0x00;
    if (c.answered)
        machine.script_in(0x122, {c.answer, c.answer}); // otherwise the pending mark stays
    EXPECT_EQ(card_read_switches(), c.result);
    EXPECT_EQ(own_station, c.own_station_after) << "own_station";
}

// The last two cases both return -1 but differ in own_station: once the doorbell was taken, a
// missing answer is stored as -1, while a doorbell not taken leaves the 9 alone even though an
// answer is scripted.
INSTANTIATE_TEST_SUITE_P(card, read_switches_test,
                         ::testing::Values(switches_case{"answered", true, true, 0x15, 0x15, 0x15},
                                           // A faulty card's bits above the six switches go to the
                                           // caller as they came: hidden, the fault could not be seen.
                                           switches_case{"answered_above_63", true, true, 0x55, 0x55, 0x55},
                                           switches_case{"doorbell_taken_no_answer", true, false, 0x15, -1, -1},
                                           switches_case{"doorbell_not_taken", false, true, 0x15, -1, 9}),
                         case_name{});

TEST_F(command_test, a_card_that_never_takes_the_doorbell_fails_every_command_without_polling_the_reply) {
    card.status = 0x00;
    const std::vector<std::function<std::int16_t()>> commands = {
        [] { return card_identity(); },         [] { return card_poll_station(1); },
        [] { return card_read_memory(0xE1); },  [] { return card_write_memory(0xE1, 0); },
        [] { return card_open_socket(2); },     [] { return card_close_socket(2); },
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Clears the counts of the command before, so that the 1000 status reads below belong to
        // this command alone.
        machine.clear_log();
        EXPECT_EQ(commands[i](), -1) << "command " << i;
        EXPECT_EQ(reads_of(0x122), 0u) << "command " << i << " polled the reply";
        EXPECT_EQ(reads_of(0x120), 1000u) << "command " << i;
    }
}

TEST_F(command_test, a_pending_byte_that_stays_gives_minus_1_after_1000_polls) {
    // The polls read back the 0xFF that the command itself wrote, so this also shows that the mark
    // goes to the address being polled.
    EXPECT_EQ(card_read_memory(0xF800), -1); // the stub never answers: 0xFF stays
    EXPECT_EQ(reads_of(0x122), 1000u);
}

TEST_F(command_test, socket_state_is_one_read_of_the_reply_status) {
    // 0x0D0 is socket 2's reply address, 0x050 + 0x80. The value is placed there directly, as no
    // command runs in this test.
    card.buffer[0x0D0] = 0xFE;
    EXPECT_EQ(card_socket_state(2), 254);
    EXPECT_EQ(reads_of(0x122), 1u);
    EXPECT_EQ(port_accesses(), 3u) << "two address writes and one read";
    EXPECT_TRUE(card.doorbell.empty());
}

} // namespace
