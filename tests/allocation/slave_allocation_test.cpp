// The slave allocates nothing while it runs: a whole run from the board to
// the halt, with every check passing, makes no heap allocation of its own.
#include <gtest/gtest.h>

#include "platform/scripted_machine.h"
#include "tests/allocation/allocation_counter.h"
#include "tests/slave/slave_world.h"

using namespace sim;

namespace {

class SlaveAllocations : public SlaveWorld {};

TEST_F(SlaveAllocations, AWholeRunAllocatesNothing) {
    counting_machine counted(machine);
    hw_install(&counted);
    counted_console console_screen;

    bool halted = false;
    start_counting();
    try {
        slave_main(0, nullptr);
    } catch (const hw_halted&) {
        halted = true;
    }
    stop_counting();
    hw_install(nullptr);

    ASSERT_TRUE(halted) << "the slave did not reach its halt";
    EXPECT_EQ(console_screen.screen().row_trimmed(14), board_row(14, PASSED)) << "the run did not pass its last check";
    EXPECT_EQ(program_allocations(), 0) << "heap allocations made by the slave's own code";
}

} // namespace
