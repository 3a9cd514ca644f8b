// The stall detector's decision, on a wall clock the test holds: a station
// has stalled when the slowest clock on the backplane stands still for longer
// than the allowance while the bench waits for the stations; rounds in which
// the bench's own pace holds it back start the count again. And whom a stall
// is told of: the station that stands, or, when it stands waiting for room on
// a ring that is full indeed, the station that stopped reading that ring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/timing.h"
#include "testbench/session/station_failures.h"

using namespace sim;

namespace {

struct round {
    vtime slowest; // the slowest station's clock, in ms
    bool paced;    // the pace held the bench back this round
    int wall_ms;   // since the detector was made
};

struct stall_case {
    const char* name;
    std::vector<round> rounds;
    int stalls_at; // the first round that finds a stall; -1: none does
};

void PrintTo(const stall_case& c, std::ostream* os) { *os << c.name; }

class stall_detection : public testing::TestWithParam<stall_case> {};

TEST_P(stall_detection, tells_a_stuck_station_from_a_slow_one) {
    const stall_case& c = GetParam();
    const stall_detector::wall_clock::time_point start{};
    stall_detector detector(2.0, start);
    int stalled = -1;
    for (std::size_t i = 0; i < c.rounds.size() && stalled < 0; ++i) {
        const round& r = c.rounds[i];
        if (detector.stalled(r.slowest * VT_MS, r.paced, start + std::chrono::milliseconds(r.wall_ms)))
            stalled = static_cast<int>(i);
    }
    EXPECT_EQ(stalled, c.stalls_at) << "with an allowance of 2 s of wall time";
}

INSTANTIATE_TEST_SUITE_P(
    cases, stall_detection,
    testing::Values(
        stall_case{"a_clock_that_moves_slowly_never_stalls", {{10, false, 0}, {11, false, 1900}, {12, false, 3800}}, -1},
        stall_case{"a_clock_that_stands_past_the_allowance", {{10, false, 0}, {10, false, 1000}, {10, false, 2500}}, 2},
        stall_case{"standing_exactly_the_allowance_is_not_yet_a_stall", {{10, false, 0}, {10, false, 2000}}, -1},
        stall_case{"a_clock_that_never_left_zero_counts_from_the_start", {{0, false, 1000}, {0, false, 2100}}, 1},
        stall_case{"the_pace_holding_the_bench_starts_the_count_again",
                   {{10, false, 0}, {10, true, 1500}, {10, false, 3000}, {10, false, 3600}},
                   3},
        stall_case{"a_clock_that_moves_and_then_stands",
                   {{10, false, 0}, {10, false, 1900}, {11, false, 2100}, {11, false, 4000}, {11, false, 4200}},
                   4}),
    [](const testing::TestParamInfo<stall_case>& i) { return std::string(i.param.name); });

struct standing_case {
    const char* name;
    std::uint32_t room_wanted_on; // what the slave says it waits for room on: 0 nothing, 3 the master's ring
    std::uint64_t ring_fill;      // bytes on the slave's ring to the master
    const char* told;
};

void PrintTo(const standing_case& c, std::ostream* os) { *os << c.name; }

class stall_told : public testing::TestWithParam<standing_case> {};

// The slave stands at 5 ms, the master at 8 ms.
TEST_P(stall_told, names_the_station_that_holds_the_run) {
    const standing_case& c = GetParam();
    std::string why;
    auto bp = backplane::create(2, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
    ASSERT_NE(bp, nullptr) << why;
    bench_stations stations;
    for (std::uint32_t s : {1u, 2u}) {
        bench_station& st = stations.emplace_back();
        st.number = s;
        st.started = true;
        st.config.name = s == 1 ? "slave" : "master";
    }
    auto slave = bp->station_view(1, why);
    auto master = bp->station_view(2, why);
    ASSERT_TRUE(slave && master) << why;
    slave->publish(5 * VT_MS);
    master->publish(8 * VT_MS);
    slave->own_status().room_wanted_on.store(c.room_wanted_on);
    auto* head = static_cast<bp_ring_head*>(
        static_cast<void*>(slave->own_part() + bp_layout::ring_head_offset(2, 1, 2)));
    head->head.store(c.ring_fill);
    bp->horizon(); // the round's look at the clocks
    EXPECT_EQ(stalled_station(stations, *bp, 5 * VT_MS), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    cases, stall_told,
    testing::Values(
        standing_case{"the_station_that_stands", 0, 0,
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"},
        standing_case{"the_reader_of_a_full_ring_it_waits_on", 3, STATION_RING_BYTES - 64,
                      "the master stopped reading its ring from the slave, which stands full at 0.005000 s of "
                      "virtual time; it last did: nothing yet"},
        standing_case{"not_the_reader_of_a_ring_with_room", 3, 1024,
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"}),
    [](const testing::TestParamInfo<standing_case>& i) { return std::string(i.param.name); });

} // namespace
