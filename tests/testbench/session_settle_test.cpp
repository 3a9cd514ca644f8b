// When a run is over after the slave's halt: the end of the first quiet
// stretch of SETTLE_QUIET after it, whatever order the stations' activity is
// heard in, and never later than SETTLE_BOUND after the halt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testbench/session/settle_watch.h"

using namespace sim;

namespace {

constexpr vtime HALT = 6 * VT_S;

struct settle_case {
    const char* name;
    std::vector<vtime> heard; // activity instants, in the order the watch hears them
    vtime end;
};

void PrintTo(const settle_case& c, std::ostream* os) { *os << c.name; }

const settle_case SETTLE_CASES[] = {
    {"nothing_after_the_halt", {}, HALT + SETTLE_QUIET},
    // The master's receive runs out after the slave halted: its row 20, then
    // its answer on the link 18 ms later.
    {"the_master_answers_late", {HALT + 58 * VT_MS, HALT + 76 * VT_MS, HALT + 94 * VT_MS}, HALT + 94 * VT_MS + SETTLE_QUIET},
    {"what_came_before_the_halt_does_not_count", {HALT - 5 * VT_MS, HALT}, HALT + SETTLE_QUIET},
    {"heard_out_of_order", {HALT + 900 * VT_MS, HALT + 300 * VT_MS, HALT + 1200 * VT_MS},
     HALT + 1200 * VT_MS + SETTLE_QUIET},
    // A gap of a whole settle time ends the run: what comes later is not waited for.
    {"a_quiet_stretch_ends_it", {HALT + 10 * VT_MS, HALT + 10 * VT_MS + SETTLE_QUIET + 1}, HALT + 10 * VT_MS + SETTLE_QUIET},
    {"activity_at_the_very_end_of_the_stretch_keeps_it_going", {HALT + SETTLE_QUIET}, HALT + 2 * SETTLE_QUIET},
    {"a_station_that_never_falls_silent",
     [] {
         std::vector<vtime> every_half_second;
         for (vtime t = HALT + VT_S / 2; t < HALT + 20 * VT_S; t += VT_S / 2)
             every_half_second.push_back(t);
         return every_half_second;
     }(),
     HALT + SETTLE_BOUND},
};

class settle_end : public testing::TestWithParam<settle_case> {};

TEST_P(settle_end, is_the_first_quiet_stretch_after_the_halt) {
    const settle_case& c = GetParam();
    settle_watch w;
    EXPECT_FALSE(w.settling());
    w.halted(HALT);
    w.halted(HALT + VT_S); // only the first halt counts
    ASSERT_TRUE(w.settling());
    EXPECT_EQ(w.halt_at(), HALT);
    for (vtime t : c.heard)
        w.activity(t);
    EXPECT_EQ(w.end(), c.end) << "end " << (w.end() - HALT) / VT_US << " us after the halt, expected "
                              << (c.end - HALT) / VT_US << " us";
}

INSTANTIATE_TEST_SUITE_P(after_the_halt, settle_end, testing::ValuesIn(SETTLE_CASES),
                         [](const testing::TestParamInfo<settle_case>& i) { return std::string(i.param.name); });

// The end only moves later as more is heard, so a run whose clock has passed
// an end with everything before it heard is over for good.
TEST(settle_end, only_moves_later_as_activity_is_heard) {
    settle_watch w;
    w.halted(HALT);
    vtime before = w.end();
    for (vtime t : {HALT + 400 * VT_MS, HALT + 100 * VT_MS, HALT + 1300 * VT_MS, HALT + 3 * VT_S}) {
        w.activity(t);
        EXPECT_GE(w.end(), before) << "after hearing " << (t - HALT) / VT_US << " us";
        before = w.end();
    }
}

} // namespace
