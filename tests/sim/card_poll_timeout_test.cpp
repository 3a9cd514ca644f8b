// A poll's time-out belongs to that poll. A host faster than the original
// machines can start a second poll while the first one's time-out is still
// ahead; the first poll's timer must not end the second one, so a present
// station is found present and an absent one is told absent only at the
// second poll's own time-out.
#include <gtest/gtest.h>

#include "tests/sim/card_harness.h"
#include "tests/support/case_name.h"

using namespace sim;

using namespace card_test;

namespace {

constexpr std::uint8_t HOST_ADDRESS = 5;
constexpr std::uint8_t PRESENT = 9;
constexpr std::uint8_t ALSO_PRESENT = 12;
constexpr std::uint8_t ABSENT = 20;
constexpr std::uint16_t BLOCK = 0x040;
constexpr std::uint16_t REPLY = 0x250;
constexpr std::uint8_t STILL_PENDING = 0xFF;
constexpr vtime STEP = VT_US; // the fast host's pace: one port access a microsecond

// A host that polls through the ports at STEP a port access.
struct fast_host {
    bench& b;
    host h;

    void step() { b.clock.advance(STEP); }

    // Rings a poll of address; returns the instant the card sends it, its
    // processing time after the doorbell's last byte.
    vtime start_poll(std::uint8_t address) {
        h.poke(REPLY, {STILL_PENDING});
        h.poke(BLOCK, {0x02, 0x00, REPLY >> 8, REPLY & 0xFF, address});
        for (std::uint8_t byte : {std::uint8_t{0x00}, std::uint8_t{BLOCK >> 8}, std::uint8_t{BLOCK & 0xFF}}) {
            for (int i = 0; i < WAIT_LIMIT && (h.in(STATUS) & 0x80) == 0; ++i)
                step();
            EXPECT_NE(h.in(STATUS) & 0x80, 0) << "the card never became ready for doorbell byte " << hex2(byte);
            h.out(DOORBELL, byte);
            step();
        }
        return b.clock.now() - STEP + timing::FIRMWARE_COMMAND;
    }
    // The reply status as the host reads it one step at a time, up to `until`;
    // STILL_PENDING if it has not come by then.
    std::uint8_t reply_by(vtime until) {
        while (b.clock.now() < until) {
            if (h.byte_at(REPLY) != STILL_PENDING)
                return h.byte_at(REPLY);
            step();
        }
        return h.byte_at(REPLY);
    }
};

struct second_poll_case {
    const char* name;
    std::uint8_t address;
    std::uint8_t reply;
    bool at_its_own_time_out; // the reply comes only NET_POLL_TIMEOUT after the second poll went out
};
void PrintTo(const second_poll_case& c, std::ostream* os) { *os << c.name; }

class SecondPoll : public ::testing::TestWithParam<second_poll_case> {};

TEST_P(SecondPoll, IsEndedOnlyByItsOwnAnswerOrTimeOut) {
    const second_poll_case& c = GetParam();
    bench b;
    fast_host host_side{b, b.add(bench::at_address(HOST_ADDRESS))};
    b.add(bench::at_address(PRESENT));
    b.add(bench::at_address(ALSO_PRESENT));
    card& own = *b.cards[0];

    const vtime first_sent = host_side.start_poll(PRESENT);
    const vtime first_time_out = first_sent + timing::NET_POLL_TIMEOUT;
    ASSERT_EQ(host_side.reply_by(first_time_out), FW_STATION_PRESENT) << "the first poll of station 9";

    const vtime second_sent = host_side.start_poll(c.address);
    ASSERT_LT(second_sent, first_time_out) << "the second poll must go out within the first one's time-out window";
    // The first poll's time-out comes and goes; the second poll still waits.
    EXPECT_EQ(host_side.reply_by(first_time_out + STEP), STILL_PENDING)
        << "the second poll (of station " << unsigned{c.address} << ") was answered at the first one's time-out";

    const vtime second_time_out = second_sent + timing::NET_POLL_TIMEOUT;
    if (c.at_its_own_time_out) {
        EXPECT_EQ(host_side.reply_by(second_time_out - STEP), STILL_PENDING)
            << "the second poll ended before its own time-out";
        EXPECT_EQ(host_side.reply_by(second_time_out + STEP), c.reply) << "at the second poll's own time-out";
    } else {
        EXPECT_EQ(host_side.reply_by(second_time_out + STEP), c.reply) << "the second poll's reply";
    }
    EXPECT_EQ(own.inconsistency(), nullptr);
    b.clock.advance(10 * VT_MS);
    EXPECT_EQ(host_side.h.byte_at(REPLY), c.reply) << "the reply changed after the poll was over";
    EXPECT_TRUE(own.network_part().idle()) << "the network port still has something armed";
}

INSTANTIATE_TEST_SUITE_P(
    WithinTheFirstTimeOut, SecondPoll,
    ::testing::Values(second_poll_case{"same_station_is_present", PRESENT, FW_STATION_PRESENT, false},
                      second_poll_case{"another_station_is_present", ALSO_PRESENT, FW_STATION_PRESENT, false},
                      second_poll_case{"absent_station_is_absent_at_its_own_time_out", ABSENT, FW_STATION_ABSENT, true}),
    case_name{});

} // namespace
