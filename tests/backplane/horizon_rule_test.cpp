// The rule of how far a station may run and what it promises, alone over a
// table of snapshots: a station alone, and stations of one host that stand
// still together, raising their promises on one another.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

// The two stations' rounds in registers (gate_rounds_two, the usual host's)
// against the rounds any number of stations takes (gate_rounds), over many
// standings drawn from a row's figures: a slip in the order of the two
// stations' steps, in a round's stop or in a saturating add shows as a
// standing where the two part.
struct pair_pool {
    const char* name;
    std::vector<vtime> clocks, lookaheads, promises, soonests, outsides;
};

const vtime END = VT_NEVER;
const pair_pool POOLS[] = {
    {"as_a_run_stands",
     {0, 1, 7 * VT_MS, 7 * VT_MS + 3, 6 * VT_S},
     {L},
     {0, L, 7 * VT_MS + L, 7 * VT_MS + 5 * L + 2 * A},
     {0, A / 2, A, 7 * VT_MS + A, FAR},
     {0, L / 2, 7 * VT_MS, 7 * VT_MS + 17 * L, FAR}},
    {"rounds_cut_short_at_eight_or_settled_sooner",
     {0, L, 2 * L + A, 15 * L + 14 * A},
     {L, 2 * L},
     {0, L, 16 * L + 15 * A, 17 * L + 16 * A},
     {3 * L + 2 * A, 15 * L + 14 * A, 16 * L + 15 * A, 17 * L + 16 * A, FAR},
     {14 * L + 13 * A, 15 * L + 14 * A, 16 * L + 16 * A, FAR}},
    {"near_the_end_of_time_where_adds_saturate",
     {0, END - L - A, END - L, END - 1, END},
     {0, 1, L, END - A, END},
     {0, END - L, END - 1, END},
     {0, END - 2 * L, END - 1, END},
     {0, END - L - 1, END - 1, END}},
    {"lookaheads_of_the_bench_and_apart",
     {0, 3, 1000, 5 * VT_MS},
     {0, 1, A, L, 3 * L},
     {0, 2, 999, 5 * VT_MS + A},
     {0, 1, A + 1, 5 * VT_MS, FAR},
     {0, 1, L + 1, 5 * VT_MS + 2 * L, FAR}},
};

void PrintTo(const pair_pool& p, std::ostream* os) { *os << p.name; }

class two_station_rounds : public ::testing::TestWithParam<pair_pool> {};

std::uint64_t next_draw(std::uint64_t& state) { // splitmix64: a fixed sequence
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

vtime draw(std::uint64_t& state, const std::vector<vtime>& from) { return from[next_draw(state) % from.size()]; }

std::string standing_text(const gate_standing& g) {
    return "{clock " + text(g.clock) + ", lookahead " + text(g.lookahead) + ", promise " + text(g.promise) +
           ", soonest " + text(g.soonest) + ", outside " + text(g.outside) + "}";
}

TEST_P(two_station_rounds, in_registers_gives_what_the_rounds_give) {
    const pair_pool& pool = GetParam();
    std::uint64_t state = 21;
    for (int drawn = 0; drawn < 50000; ++drawn) {
        gate_standing s[2];
        for (gate_standing& g : s)
            g = {draw(state, pool.clocks), draw(state, pool.lookaheads), draw(state, pool.promises),
                 draw(state, pool.soonests), draw(state, pool.outsides)};
        gate_verdict two[2], rounds[2];
        gate_rounds_two(s, two);
        gate_rounds(s, 2, rounds);
        for (int i = 0; i < 2; ++i)
            if (two[i].horizon != rounds[i].horizon || two[i].promise != rounds[i].promise) {
                ADD_FAILURE() << "station " << i << " of " << standing_text(s[0]) << " and " << standing_text(s[1])
                              << ": in registers horizon " << text(two[i].horizon) << ", promise "
                              << text(two[i].promise) << "; the rounds " << text(rounds[i].horizon) << ", "
                              << text(rounds[i].promise);
                return;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(pools, two_station_rounds, ::testing::ValuesIn(POOLS),
                         [](const ::testing::TestParamInfo<pair_pool>& row) { return row.param.name; });

} // namespace
