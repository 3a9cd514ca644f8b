/*
 * Runs delay_loop against a scripted machine and compares the machine's step count with a table: a
 * count of 5000 must cost 5000 steps, while zero and -5 must cost none. The port and memory log
 * must stay empty too, so the loop is held to pure delay.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <string>

#include "console/terminal.h"
#include "platform/scripted_machine.h"

namespace {

struct delay_case {
    const char* name;
    std::int16_t count;
    std::uint64_t steps;
};
void PrintTo(const delay_case& c, std::ostream* os) { *os << c.name; }

class delay_loop_test : public ::testing::TestWithParam<delay_case> {};

TEST_P(delay_loop_test, takes_one_machine_step_per_pass) {
    scripted_machine machine;
    // Must come before delay_loop, whose steps are read back from this instance.
    machine.install();
    delay_loop(GetParam().count);
    EXPECT_EQ(machine.delay_steps(), GetParam().steps) << "delay steps for a count of " << GetParam().count;
    EXPECT_TRUE(machine.log().empty()) << "no port or memory access";
}

INSTANTIATE_TEST_SUITE_P(console, delay_loop_test,
                         ::testing::Values(delay_case{"zero_returns_at_once", 0, 0},
                                           delay_case{"minus_5_returns_at_once", -5, 0},
                                           delay_case{"one", 1, 1}, delay_case{"slave_pause_5000", 5000, 5000},
                                           delay_case{"largest_count_32767", 32767, 32767}),
                         case_name{});

} // namespace
