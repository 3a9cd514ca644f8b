// The stall detector's decision, on a wall clock the test holds: a station
// has stalled when the slowest clock on the backplane stands still for longer
// than the allowance while the bench waits for the stations; rounds in which
// the bench's own pace holds it back start the count again.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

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

} // namespace
