/*
 * Checks the port primitives and the card handshake by comparing the simulated machine's access
 * log, or counts taken from it, with what is expected. Reads scripted with script_in are used up
 * first; after that the port answers from card.status or card.buffer. A doorbell byte goes to port
 * 0x122 once the status on port 0x120 shows ready, while a reply is polled on 0x122 after its
 * address went out on 0x120 and 0x124. Both kinds of polling are bounded at 1000 pending reads,
 * and the tables probe that border from either side.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "card/port.h"
#include "tests/card/card_fixture.h"

namespace {

using port_test = card_fixture;

// Builds the log entry expected for one port read; a list of these also fixes the order, because
// the vectors are compared element by element.
hw_access in(std::uint16_t port, std::uint8_t value) { return {hw_access_kind::port_in, port, value}; }
hw_access out(std::uint16_t port, std::uint8_t value) { return {hw_access_kind::port_out, port, value}; }

TEST_F(port_test, port_in_of_a_port_reading_ff_gives_255) {
    machine.script_in(0x0062, {0xFF});
    // The byte has to come back unsigned: sign extension would turn 0xFF into -1, which callers
    // use for failure.
    EXPECT_EQ(port_in(0x0062), 255);
    EXPECT_EQ(machine.log(), (std::vector<hw_access>{in(0x0062, 0xFF)}));
}

TEST_F(port_test, port_out_writes_the_low_byte_and_returns_the_value) {
    // 0x1FF does not fit a byte: the port gets 0xFF, while the caller gets the full 0x1FF back.
    EXPECT_EQ(port_out(0x0060, 0x1FF), 0x1FF);
    EXPECT_EQ(machine.log(), (std::vector<hw_access>{out(0x0060, 0xFF)}));
}

TEST_F(port_test, peek_byte_is_one_read_at_segment_times_16_plus_offset) {
    // 0x0040 * 16 + 0x0001 = 0x00401, the linear address expected in the log.
    machine.memory(0x0040, 0x0001) = 0xFC;
    EXPECT_EQ(peek_byte(0x0040, 0x0001), 0xFC);
    EXPECT_EQ(machine.log(), (std::vector<hw_access>{{hw_access_kind::memory_read, 0x00401, 0xFC}}));
}

TEST_F(port_test, set_address_writes_the_high_byte_first) {
    EXPECT_EQ(card_set_address(0x0FFF), 0);
    EXPECT_EQ(machine.log(), (std::vector<hw_access>{out(0x120, 0x0F), out(0x124, 0xFF)}));
    EXPECT_EQ(card.address, 0x0FFF);
}

TEST_F(port_test, ring_with_a_ready_card_reads_status_before_each_doorbell_byte) {
    // Three bytes go out for 0x0250: a leading 0x00, then high 0x02 and low 0x50. The status read
    // of 0x80 has to be repeated before each, since the card may turn busy between them.
    EXPECT_EQ(card_ring(0x0250), 0);
    EXPECT_EQ(machine.log(), (std::vector<hw_access>{in(0x120, 0x80), out(0x122, 0x00), in(0x120, 0x80),
                                                     out(0x122, 0x02), in(0x120, 0x80), out(0x122, 0x50)}));
}

// A card that takes `ready_for` doorbell bytes and then stays busy.
struct ring_case {
    const char* name;
    int ready_for;
    std::int16_t result;
    std::size_t status_reads;
    std::vector<std::uint8_t> delivered;
};
void PrintTo(const ring_case& c, std::ostream* os) { *os << c.name; }

class ring_timeout_test : public card_fixture, public ::testing::WithParamInterface<ring_case> {};

TEST_P(ring_timeout_test, gives_up_after_1000_status_reads_at_the_byte_not_taken) {
    const ring_case& c = GetParam();
    card.status = 0x7F; // every bit but ready
    // One scripted 0xFF is used per status read, so the card looks ready exactly ready_for times
    // and then falls back to 0x7F.
    for (int i = 0; i < c.ready_for; ++i)
        machine.script_in(0x120, {0xFF});
    EXPECT_EQ(card_ring(0x0140), c.result);
    EXPECT_EQ(reads_of(0x120), c.status_reads) << "status reads of port 0x120";
    EXPECT_EQ(hex_bytes(written_to(0x122)), hex_bytes(c.delivered)) << "doorbell bytes on port 0x122";
}

// The limit of 1000 starts afresh for each byte. With two bytes taken, the count is 2 + 1000 and
// 0x00, 0x01 are delivered, while 0x40 is never sent.
INSTANTIATE_TEST_SUITE_P(card, ring_timeout_test,
                         ::testing::Values(ring_case{"never_ready", 0, 1, 1000, {}},
                                           ring_case{"ready_for_the_first_byte_only", 1, 1, 1 + 1000, {0x00}},
                                           ring_case{"ready_for_two_bytes", 2, 1, 2 + 1000, {0x00, 0x01}},
                                           ring_case{"ready_for_all_three", 3, 0, 3, {0x00, 0x01, 0x40}}),
                         case_name{});

TEST_F(port_test, wait_ready_takes_the_1000th_read_and_not_the_1001st) {
    card.status = 0x00;
    // 999 busy reads and one ready read add up to the 1000 allowed, so the last permitted read
    // still counts.
    machine.script_in_repeat(0x120, 0x00, 999);
    machine.script_in(0x120, {0x80});
    EXPECT_EQ(card_wait_ready(), 0);
    EXPECT_EQ(reads_of(0x120), 1000u);

    // The log is emptied so that the next count covers the second wait alone. Its ready byte would
    // be read number 1001 and is therefore not reached.
    machine.clear_log();
    machine.script_in_repeat(0x120, 0x00, 1000);
    machine.script_in(0x120, {0x80});
    EXPECT_EQ(card_wait_ready(), 1);
    EXPECT_EQ(reads_of(0x120), 1000u);
}

struct reply_case {
    const char* name;
    std::vector<std::uint8_t> reads; // what port 0x122 gives, then the buffer byte
    std::uint8_t buffer_byte;
    std::int16_t result;
    std::size_t reply_reads;
};
void PrintTo(const reply_case& c, std::ostream* os) { *os << c.name; }

class await_reply_test : public card_fixture, public ::testing::WithParamInterface<reply_case> {};

TEST_P(await_reply_test, polls_the_reply_byte_without_moving_the_address) {
    const reply_case& c = GetParam();
    // Once the scripted reads run out, port 0x122 gives this byte, because the address stays on
    // 0x250.
    card.buffer[0x250] = c.buffer_byte;
    for (std::uint8_t v : c.reads)
        machine.script_in(0x122, {v});
    EXPECT_EQ(card_await_reply(0x250), c.result);
    EXPECT_EQ(reads_of(0x122), c.reply_reads) << "reads of port 0x122";
    // A single high and a single low address byte in the whole log show that the address is set
    // once, before the polling. The data port 0x126 is left alone.
    EXPECT_EQ(hex_bytes(written_to(0x120)), "02");
    EXPECT_EQ(hex_bytes(written_to(0x124)), "50");
    EXPECT_EQ(reads_of(0x126), 0u);
}

// The first read other than 0xFF ends the wait, and one more read supplies the result: three
// pending reads + 1 + 1 = 5. That is why 0x10 followed by 0xFF returns 255. With 999 pending reads
// the 1000th ends the wait and the total is 1001, whereas an unanswered wait stops at 1000 with
// -1.
INSTANTIATE_TEST_SUITE_P(card, await_reply_test,
                         ::testing::Values(reply_case{"answer_already_there", {}, 0x2A, 0x2A, 2},
                                           reply_case{"answer_after_three_pending_reads", {0xFF, 0xFF, 0xFF}, 0x07, 7, 5},
                                           reply_case{"second_read_is_returned_even_if_pending", {0x10, 0xFF}, 0xFF, 255, 2},
                                           reply_case{"never_answered", {}, 0xFF, -1, 1000},
                                           reply_case{"answered_on_the_last_read", std::vector<std::uint8_t>(999, 0xFF), 0x00, 0, 1001}),
                         case_name{});

} // namespace
