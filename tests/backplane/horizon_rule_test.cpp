// The rule of how far a station may run and what it promises, alone over a
// table of snapshots: a station alone, and stations of one host that stand
// still together, raising their promises on one another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backplane/horizon_rule.h"
#include "sim/timing.h"

using namespace sim;

namespace {

constexpr vtime L = timing::STATION_LOOKAHEAD;
constexpr vtime A = timing::ARRIVAL_REACTION;
constexpr vtime FAR = VT_NEVER; // nothing due by itself, nobody outside

std::string text(vtime t) { return t == VT_NEVER ? "never" : std::to_string(t) + " ns"; }

struct rule_case {
    const char* name;
    std::vector<gate_standing> stations; // clock, lookahead, promise, soonest, outside
    std::vector<gate_verdict> expected;  // horizon, promise
};

const rule_case CASES[] = {
    {"alone_held_by_the_participants_outside",
     {{0, L, L, FAR, 1 * VT_MS}},
     {{1 * VT_MS, 1 * VT_MS + A + L}}},
    {"alone_its_own_soonest_send_comes_first",
     {{0, L, L, 300 * VT_US, 1 * VT_MS}},
     {{1 * VT_MS, 300 * VT_US + L}}},
    {"alone_its_promise_never_goes_back",
     {{0, L, 5 * VT_MS, 300 * VT_US, 1 * VT_MS}},
     {{1 * VT_MS, 5 * VT_MS}}},
    {"alone_at_the_end_of_time_without_passing_it",
     {{VT_NEVER, L, VT_NEVER, FAR, FAR}},
     {{VT_NEVER, VT_NEVER}}},
    // Each round raises the first by the second's reach and the second by
    // the first's new one: a lookahead and a reaction a step, for eight rounds.
    {"two_still_stations_raise_each_other_for_eight_rounds",
     {{0, L, L, FAR, FAR}, {0, L, L, FAR, FAR}},
     {{15 * L + 14 * A, 16 * L + 15 * A}, {16 * L + 15 * A, 17 * L + 16 * A}}},
    {"two_still_stations_settle_on_their_own_soonest",
     {{0, L, L, A / 2, FAR}, {0, L, L, A, FAR}},
     {{A + L, A / 2 + L}, {A / 2 + L, A + L}}},
    {"the_outside_holds_both_back",
     {{0, L, L, FAR, L / 2}, {0, L, L, FAR, L / 2}},
     {{L / 2, L / 2 + A + L}, {L / 2, L / 2 + A + L}}},
    {"a_station_ahead_holds_the_other_by_its_clock",
     {{10 * VT_MS, L, 10 * VT_MS + L, FAR, FAR}, {0, L, L, A / 2, FAR}},
     {{A / 2 + L, 10 * VT_MS + L}, {10 * VT_MS + L, A / 2 + L}}},
    {"of_three_the_nearest_other_holds_each",
     {{0, L, L, A / 2, FAR}, {0, L, L, A, FAR}, {0, L, L, A, FAR}},
     {{A + L, A / 2 + L}, {A / 2 + L, A + L}, {A / 2 + L, A + L}}},
};

class horizon_rule : public ::testing::TestWithParam<rule_case> {};

TEST_P(horizon_rule, gives_each_station_its_horizon_and_promise) {
    const rule_case& c = GetParam();
    std::vector<gate_verdict> got(c.stations.size());
    gate_decide(c.stations.data(), c.stations.size(), got.data());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(text(got[i].horizon), text(c.expected[i].horizon)) << "the horizon of station " << i;
        EXPECT_EQ(text(got[i].promise), text(c.expected[i].promise)) << "the promise of station " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(snapshots, horizon_rule, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<rule_case>& row) { return row.param.name; });

} // namespace
