// The slave from start to end: board, start-up, the checks in board order,
// the banner on row 23 and the halt.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "slave/sequencer.h"
#include "tests/slave/slave_world.h"
#include "tests/support/access_text.h"
#include "tests/support/row_name.h"
#include "tests/support/screen_golden.h"

using namespace sim;

namespace {

// Has to stay above RUN_CASES, as does the next string: objects at namespace scope in one source
// file are initialised in the order they stand, and the table copies both.
const std::string BANNER = " ***********************   PROGRAM  STOPPED   *************************";
// The 2B is VERSION from slave_world.h, which good_world puts at 0xF800 of the card's memory;
// change the two together.
const std::string FIRMWARE_PASSED = "passed  -  firmware version number 2B";

struct run_case {
    const char* name;
    std::function<void(SlaveWorld&)> spoil;
    screen_rows screen; // after the halt
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// run_case.
void PrintTo(const run_case& row, std::ostream* os) { *os << row.name; }

// Rows a case leaves out are expected to read "not done", because board_with fills them in first.
// That separates stopping from going on: after a failure in row 5 the rows below it stay "not
// done", while a failed row 12 is still followed by results in 13 and 14.
const run_case RUN_CASES[] = {
    {"AllPass", [](SlaveWorld&) {},
     board_with({{4, "completed"}, {5, PASSED}, {6, PASSED}, {7, PASSED}, {9, PASSED}, {10, FIRMWARE_PASSED},
                 {11, PASSED}, {12, PASSED}, {13, PASSED}, {14, PASSED}, {23, BANNER}})},
    {"FirstCheckFails",
     [](SlaveWorld& w) {
         w.card.stuck_cell = 0x000;
         w.card.stuck_at_0 = 0x01;
     },
     board_with({{4, "completed"}, {5, FAILED}, {23, BANNER}})},
    {"InterruptFailsAndTheRunGoesOn", [](SlaveWorld& w) { w.interrupt_arrives = false; },
     board_with({{4, "completed"}, {5, PASSED}, {6, PASSED}, {7, PASSED}, {9, PASSED}, {10, FIRMWARE_PASSED},
                 {11, PASSED}, {12, FAILED}, {13, PASSED}, {14, PASSED}, {23, BANNER}})},
    {"EchoFailsAndStops",
     [](SlaveWorld& w) { w.card.poll_answers[PEER] = 0x01; },
     board_with({{4, "completed"}, {5, PASSED}, {6, PASSED}, {7, PASSED}, {9, PASSED}, {10, FIRMWARE_PASSED},
                 {11, FAILED}, {21, "no other station found"}, {23, BANNER}})},
    {"ReceptionFailsAndTheBannerFollows", [](SlaveWorld& w) { w.messages_arrive = false; },
     board_with({{4, "completed"}, {5, PASSED}, {6, PASSED}, {7, PASSED}, {9, PASSED}, {10, FIRMWARE_PASSED},
                 {11, PASSED}, {12, PASSED}, {13, PASSED}, {14, FAILED},
                 {21, "Timeout while waiting for messages"}, {23, BANNER}})},
};

// SlaveWorld already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SlaveRun : public SlaveWorld, public ::testing::WithParamInterface<run_case> {};

TEST_P(SlaveRun, EndsUnderTheBannerAndHalts) {
    const auto& c = GetParam();
    // SetUp has already built the good world, so the changes made here win over it.
    c.spoil(*this);
    char arg0[] = "slave_station";
    char arg1[] = "--anything";
    char* argv[] = {arg0, arg1, nullptr};
    // The halt arrives as an exception, which brings control back here so that the final screen
    // and log can be examined.
    EXPECT_THROW(slave_main(2, argv), hw_halted) << "slave_main must end in the halt";

    EXPECT_TRUE(screen_is(screen(), c.screen));
    EXPECT_TRUE(reverse_is(screen(), {})) << "no reverse video may be left standing";
    EXPECT_TRUE(screen().cursor_hidden());
    // ASSERT stops the test here, since back() on an empty log would be undefined.
    ASSERT_FALSE(machine.log().empty());
    EXPECT_EQ(machine.log().back().kind, hw_access_kind::halt) << "nothing after the halt";
}

INSTANTIATE_TEST_SUITE_P(Runs, SlaveRun, ::testing::ValuesIn(RUN_CASES), row_name{});

// The whole screen at the end of a good run, cursor included.
TEST_F(SlaveWorld, AllPassScreenMatchesItsGolden) {
    EXPECT_THROW(slave_main(0, nullptr), hw_halted);
    EXPECT_SCREEN(screen(), "slave_all_passed");
}

// Start-up comes strictly before the first card access: the card ports are
// loaded and the mask set before the first buffer byte goes out.
TEST_F(SlaveWorld, MachineAndLinkAreSetUpBeforeAnyCardAccess) {
    EXPECT_THROW(slave_main(0, nullptr), hw_halted);
    const auto& log = machine.log();
    // The kind is tested along with the address, so a memory access with a number in this range is
    // not taken for a card port.
    auto first_card = std::find_if(log.begin(), log.end(), [](const hw_access& a) {
        return (a.kind == hw_access_kind::port_in || a.kind == hw_access_kind::port_out) && a.address >= 0x120 &&
               a.address <= 0x126;
    });
    ASSERT_NE(first_card, log.end());
    std::vector<hw_access> before(log.begin(), first_card);
    // 0x00401 is the cell 0x0040:0x0001 that SetUp fills with machine type 0: 0x0040 * 16 + 1.
    // Port 0x02 then reads 0x00 and gets 0x08 written.
    std::vector<hw_access> expected = {
        {hw_access_kind::memory_read, 0x00401, 0x00},
        in_of(0x02, 0x00),
        out_of(0x02, 0x08),
    };
    for (std::uint8_t b : std::vector<std::uint8_t>{0x18, 0x04, 0x48, 0x05, 0xEA, 0x03, 0xC1, 0x01, 0x00})
        expected.push_back(out_of(0x62, b));
    EXPECT_EQ(before, expected) << "accesses before the first card access:\n" << accesses_text(before);
}

// --- the sequence rule itself, with stand-in checks ------------------------

std::string called;
std::int16_t check_a() { called += "a"; return 0; }
// Returns a positive value, so that a rule stopping only on negative results would be caught.
std::int16_t check_b_stops_with_2() { called += "b"; return 2; }
std::int16_t check_c() { called += "c"; return 0; }
std::int16_t check_stops() { called += "s"; return -1; }

struct sequence_case {
    const char* name;
    std::vector<slave_check> checks;
    std::string called;
};

void PrintTo(const sequence_case& row, std::ostream* os) { *os << row.name; }

// The stopping check's own letter belongs in the expected string, since it has to run to give its
// result: a, s, c yields "as".
const sequence_case SEQUENCE_CASES[] = {
    {"AllGoOn", {check_a, check_c, check_a}, "aca"},
    {"MinusOneStops", {check_a, check_stops, check_c}, "as"},
    {"AnyNonZeroStops", {check_a, check_b_stops_with_2, check_c}, "ab"},
    {"FirstStops", {check_stops, check_a}, "s"},
    {"Empty", {}, ""},
};

class Sequence : public ::testing::TestWithParam<sequence_case> {};

TEST_P(Sequence, StopsAtTheFirstNonZeroResult) {
    const auto& c = GetParam();
    // The record outlives a single case, so letters left by the previous one must go first.
    called.clear();
    run_checks(c.checks.data(), static_cast<int>(c.checks.size()));
    EXPECT_EQ(called, c.called) << "checks called, in order";
}

INSTANTIATE_TEST_SUITE_P(Results, Sequence, ::testing::ValuesIn(SEQUENCE_CASES), row_name{});

} // namespace
