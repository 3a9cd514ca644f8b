// The card network across the backplane, with two stations as threads of
// this process, each with its network medium and the backplane as the
// medium's far side, as a station process has them: what a card of one
// station sends reaches every card of the other, bare ones included, and the
// answers come back.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "sim/network_medium.h"
#include "sim/timing.h"
#include "backplane/backplane.h"
#include "backplane/backplane_station.h"
#include "backplane/station_gate.h"
#include "tests/support/bounded_wait.h"
#include "tests/sim/card_harness.h"

using namespace sim;
using namespace card_test;

namespace {

constexpr std::uint8_t NEAR = 3;  // station 1's card, the one that asks
constexpr std::uint8_t FAR = 4;   // station 2's card
constexpr std::uint8_t BARE = 40; // a bare card that station 2 brings along
constexpr std::uint8_t NOBODY = 0x30;
constexpr vtime FAR_RUNS = 20 * VT_MS; // well past every poll's end

// One station: its machine's clock on the backplane, its card on a medium
// whose far side is the backplane.
struct station {
    scheduler clock;
    backplane_station port;
    station_alone gate{port};
    tracer trace{&clock};
    card board;
    backplane_far_network far_side{port};
    network_medium medium{&far_side};

    station(backplane& bp, std::uint32_t self, std::uint8_t address)
        : clock(self), port(bp, self, clock), board(clock, trace, bench::at_address(address)) {
        clock.set_gate(&gate);
        port.on_frame = [this](const net_frame& f) { medium.arrive(f); };
    }
};

TEST(backplane_network, polls_cross_to_every_card_of_the_other_station_and_are_answered) {
    const bounded_wait::wait_bound bound(bounded_wait::WAIT_SECONDS,
                                         "the asking and the answering station did not reach their ends");
    std::string why;
    auto bp = backplane::create(2, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
    ASSERT_TRUE(bp) << why;
    bp->publish(VT_NEVER); // the bench holds nobody back here
    auto one = bp->station_view(1, why);
    auto two = bp->station_view(2, why);
    ASSERT_TRUE(one && two) << why;

    std::string answers; // station 1's poll replies, in order
    std::thread asking([&] {
        station s(*one, 1, NEAR);
        EXPECT_TRUE(s.medium.place(s.board, s.clock, s.trace, {}));
        host h{s.clock, s.board};
        for (std::uint8_t a : {FAR, BARE, NOBODY})
            answers += std::to_string(a) + ":" + hex2(static_cast<unsigned>(h.poll(a))) + " ";
        s.port.halted();
    });
    std::thread answering([&] {
        station s(*two, 2, FAR);
        medium_faults faults;
        faults.extra_stations = {BARE};
        EXPECT_TRUE(s.medium.place(s.board, s.clock, s.trace, faults));
        while (s.clock.now() < FAR_RUNS) {
            s.clock.advance(timing::PORT_ACCESS);
            s.gate.published();
        }
        s.port.halted();
    });
    asking.join();
    answering.join();
    EXPECT_EQ(answers, "4:0xC0 40:0xC0 48:0x01 ")
        << "station 2's card and its bare card are present, nobody is at 48";
}

} // namespace
