/*
 * Checks what card_transmit leaves in card memory and what it returns. The text goes to socket 0's
 * data area at 0xC00, a pending header to its reply area at 0x250 and a command block to 0x040,
 * whose address is then rung on the doorbell. The result is the status polled from the reply area,
 * or -1 if the text is too long, the card is not ready or no answer comes.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <string>

#include "card/transfer.h"
#include "tests/card/card_fixture.h"

namespace {

constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz";

using transmit_test = card_fixture;

TEST_F(transmit_test, alphabet_to_station_7_socket_1) {
    own_station = 5;
    // Two bytes are needed: the first ends the wait for an answer and the second is the value
    // returned.
    machine.script_in(0x122, {0x03, 0x03}); // transmission status
    EXPECT_EQ(card_transmit(7, 1, ALPHABET), 3);
    EXPECT_EQ(buffer_hex(0xC00, 26), hex_bytes(std::string(ALPHABET))) << "data area 0xC00..0xC19";
    // The header is the pending mark 0xFF, the sender's station 5 and the count 26 = 0x001A, high
    // byte first.
    EXPECT_EQ(buffer_hex(0x250, 4), "FF 05 00 1A") << "reply area header 0x250..0x253";
    // Word values are stored high byte first: reply address 0x0250 at offset 2, data address
    // 0x0C00 at 6, count 0x001A at 8. The receive socket's id 0x80 is at offset 4 and station 7 at
    // offset 11.
    EXPECT_EQ(buffer_hex(0x040, 12), "40 00 02 50 80 00 0C 00 00 1A 00 07") << "command block 0x040..0x04B";
    EXPECT_EQ(hex_bytes(card.doorbell), "00 00 40");
}

struct destination_case {
    const char* name;
    std::int16_t socket;
    std::uint8_t id;
};
void PrintTo(const destination_case& c, std::ostream* os) { *os << c.name; }

class transmit_destination : public card_fixture, public ::testing::WithParamInterface<destination_case> {};

TEST_P(transmit_destination, names_the_receive_socket_by_its_id) {
    // No answer is scripted and the result is ignored; the block is already in card memory when
    // the wait for the answer runs out.
    card_transmit(1, GetParam().socket, "x");
    EXPECT_EQ(card.buffer[0x044], GetParam().id) << "offset 4 of the block";
}

INSTANTIATE_TEST_SUITE_P(card, transmit_destination,
                         ::testing::Values(destination_case{"socket_1", 1, 0x80}, destination_case{"socket_2", 2, 0x90},
                                           destination_case{"socket_3", 3, 0xA0}, destination_case{"socket_4", 4, 0xB0}),
                         case_name{});

TEST_F(transmit_test, empty_text_sends_count_0_and_writes_nothing_into_the_data_area) {
    // The marker shows that not even a terminating NUL is copied to the card.
    card.put(0xC00, {0xEE});
    card_transmit(7, 1, "");
    EXPECT_EQ(card.buffer[0xC00], 0xEE);
    EXPECT_EQ(buffer_hex(0x250, 4), "FF 00 00 00");
    EXPECT_EQ(buffer_hex(0x040, 12), "40 00 02 50 80 00 0C 00 00 00 00 07");
}

TEST_F(transmit_test, own_station_minus_1_goes_as_ff) {
    // The station is cut to one byte in the header, so -1 is sent as 0xFF.
    own_station = -1;
    card_transmit(2, 1, "ab");
    EXPECT_EQ(buffer_hex(0x250, 4), "FF FF 00 02");
}

TEST_F(transmit_test, text_filling_the_data_area_exactly_is_sent_whole) {
    const std::string text(1024, 'q');
    // 1024 characters fill 0xC00 to 0xFFF. Address 0x000 is where one byte more would land if the
    // 12-bit address wrapped round.
    card.buffer[0x000] = 0xEE;
    card_transmit(7, 1, text.c_str());
    EXPECT_EQ(buffer_hex(0x048, 2), "04 00") << "count in the block";
    EXPECT_EQ(card.buffer[0xFFF], 'q');
    EXPECT_EQ(card.buffer[0x000], 0xEE) << "nothing written past 0xFFF";
}

TEST_F(transmit_test, text_longer_than_the_data_area_is_refused_before_the_card_is_touched) {
    // One character above the 0x400 bytes of the data area; the length check has to come before
    // the first port access.
    const std::string text(1025, 'q');
    EXPECT_EQ(card_transmit(7, 1, text.c_str()), -1);
    EXPECT_EQ(port_accesses(), 0u);
}

TEST_F(transmit_test, card_not_ready_or_silent_gives_minus_1) {
    // With the ready bit off, the attempt ends before the reply is polled, hence no read of port
    // 0x122.
    card.status = 0x00;
    EXPECT_EQ(card_transmit(7, 1, ALPHABET), -1);
    EXPECT_EQ(reads_of(0x122), 0u);

    // Now the doorbell is accepted, but the 0xFF written into the reply area stays, so the full
    // 1000 polls are used up. The log is cleared to count this attempt alone.
    card.status = 0x80;
    machine.clear_log();
    EXPECT_EQ(card_transmit(7, 1, ALPHABET), -1); // the pending mark is never replaced
    EXPECT_EQ(reads_of(0x122), 1000u);
}

} // namespace
