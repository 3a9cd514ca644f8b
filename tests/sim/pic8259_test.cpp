// The 8259A-type controller through its two ports, as the programs and the
// processor's acknowledge cycle use it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/io_bus.h"
#include "sim/pic8259.h"
#include "sim/trace.h"
#include "tests/sim/trace_capture.h"

using namespace sim;

namespace {

// The controller sits behind two ports. What a write to MASK means depends on what came before:
// after an ICW1 on COMMAND the next writes there are ICW2, ICW3 and ICW4, as far as ICW1 asks for
// them, and after that each one is the mask again.
constexpr std::uint16_t COMMAND = 0x00;
constexpr std::uint16_t MASK = 0x02;
// This OCW2 names no level, so the controller itself picks which in-service bit to clear.
constexpr std::uint8_t EOI = 0x20;
constexpr std::uint8_t READ_IRR = 0x0A; // OCW3 RR=1 RIS=0
constexpr std::uint8_t READ_ISR = 0x0B; // OCW3 RR=1 RIS=1

// Why a state is inconsistent, or "consistent".
std::string why(const pic8259_state& s) {
    // A null result means that no rule is broken. It must not reach the std::string conversion,
    // which is undefined for a null pointer.
    const char* broken = pic8259_inconsistency(s);
    return broken != nullptr ? broken : "consistent";
}

// Each test gets a fresh controller that is already initialised, so a test can raise inputs at
// once. Programs' accesses go through the bus with out() and in(), while inputs and acknowledge
// cycles are called on the controller directly.
class pic8259_test : public ::testing::Test {
protected:
    void SetUp() override {
        // Both ports lead to the same device, which tells them apart by the port numbers given to
        // its constructor.
        bus.map(COMMAND, pic);
        bus.map(MASK, pic);
        // Vector base 0x50 and an empty mask: IRn answers with 0x50 + n, and no level is masked.
        // The vectors expected in the tests below rest on this base unless they write their own
        // ICW2.
        pic.initialise(0x50, 0x00);
    }
    // Checks the controller's invariants after each write, so a write that leaves a contradictory
    // state is reported where it happens. The ASSERT leaves only this function, which must return
    // void for it; the calling test goes on after a failure.
    void out(std::uint16_t port, std::uint8_t value) {
        bus.write(port, value);
        ASSERT_EQ(pic8259_inconsistency(pic.state()), nullptr)
            << "after writing 0x" << std::hex << int{value} << " to port 0x" << port << ": " << why(pic.state())
            << "\n" << dump_state(pic.state());
    }
    std::uint8_t in(std::uint16_t port) { return bus.read(port); }
    // A read of the command port gives the register that the last OCW3 chose, so the choice is
    // written first and the result does not depend on earlier reads.
    std::uint8_t irr() {
        out(COMMAND, READ_IRR);
        return in(COMMAND);
    }
    // Reads ISR and then selects IRR again, so the helper does not leave the command port switched
    // to ISR. The value must be taken before the second OCW3 changes what the port returns.
    std::uint8_t isr() {
        out(COMMAND, READ_ISR);
        const std::uint8_t v = in(COMMAND);
        out(COMMAND, READ_IRR);
        return v;
    }
    // One rising edge, which latches one request. The input ends low, so a later pulse of the same
    // level is a new edge.
    void pulse(int level) {
        pic.set_input(level, true);
        pic.set_input(level, false);
    }

    // The trace must stay declared first: members are constructed in order of declaration, and the
    // bus and the controller both take a reference to it.
    tracer trace;
    io_bus bus{trace};
    pic8259 pic{COMMAND, MASK, trace};
};

TEST_F(pic8259_test, mask_register_is_read_and_written_whole) {
    for (std::uint8_t value : std::initializer_list<std::uint8_t>{0x00, 0x08, 0x41, 0x61, 0xFF, 0x20}) {
        out(MASK, value);
        EXPECT_EQ(in(MASK), value) << "mask port 0x02 after writing 0x" << std::hex << int{value};
    }
}

TEST_F(pic8259_test, a_rising_input_latches_while_masked_and_requests_once_unmasked) {
    // Bit n of the mask stands for IRn, so 0x08 masks IR3 alone.
    out(MASK, 0x08);
    pic.set_input(3, true);
    EXPECT_EQ(irr(), 0x08) << "the request of IR3 must latch although IR3 is masked";
    EXPECT_FALSE(pic.int_output()) << "a masked request must not raise INT";
    EXPECT_FALSE(pic.int_line.level());

    pic.set_input(3, false); // the latch holds after the input falls
    out(MASK, 0x00);
    EXPECT_TRUE(pic.int_output()) << "unmasking IR3 must raise INT for the latched request";
    EXPECT_TRUE(pic.int_line.level());

    // IR3 is now both unmasked and latched, so the acknowledge takes it: its bit 0x08 moves from
    // IRR to ISR and the vector is 0x50 + 3 = 0x53.
    const pic_acknowledge ack = pic.acknowledge();
    EXPECT_FALSE(ack.spurious);
    EXPECT_EQ(ack.level, 3);
    EXPECT_EQ(ack.vector, 0x53) << "vector base 0x50 with IR3";
    EXPECT_EQ(irr(), 0x00) << "the acknowledge moves the request out of IRR";
    EXPECT_EQ(isr(), 0x08) << "... and into ISR";
    EXPECT_FALSE(pic.int_output());
}

TEST_F(pic8259_test, a_level_held_high_requests_only_once) {
    pic.set_input(5, true);
    // The acknowledge clears the request while the input is still high. The end of interrupt that
    // follows empties ISR, so nothing in service could hide a second request made by the level
    // alone.
    EXPECT_EQ(pic.acknowledge().level, 5);
    out(COMMAND, EOI);
    EXPECT_FALSE(pic.int_output()) << "IR5 still high but no new edge: no new request";
    EXPECT_EQ(irr(), 0x00);
    pic.set_input(5, false);
    pic.set_input(5, true);
    EXPECT_TRUE(pic.int_output()) << "falling and rising again is a new request";
}

// The lower the level number, the higher the priority. IR3 in service therefore lets IR1 interrupt
// it, and an end of interrupt without a level closes the inner one first.
TEST_F(pic8259_test, non_specific_end_of_interrupt_ends_the_highest_in_service) {
    pulse(3);
    EXPECT_EQ(pic.acknowledge().level, 3);
    pulse(1); // outranks IR3, so it nests
    EXPECT_TRUE(pic.int_output()) << "IR1 outranks IR3 in service";
    EXPECT_EQ(pic.acknowledge().level, 1);
    // Both levels are in service: 0x08 for IR3 and 0x02 for IR1 make 0x0A.
    EXPECT_EQ(isr(), 0x0A);

    out(COMMAND, EOI);
    EXPECT_EQ(isr(), 0x08) << "the first end of interrupt ends IR1, the highest in service";
    out(COMMAND, EOI);
    EXPECT_EQ(isr(), 0x00);
    out(COMMAND, EOI); // nothing in service: harmless
    EXPECT_EQ(isr(), 0x00);
    EXPECT_EQ(in(MASK), 0x00) << "an end of interrupt leaves the mask alone";
}

TEST_F(pic8259_test, specific_end_of_interrupt_ends_the_named_level) {
    pulse(3);
    pic.acknowledge();
    pulse(1);
    pic.acknowledge();
    // The low bits of the command name the level. A non-specific end would clear IR1, the highest
    // in service, and leave 0x08; naming IR3 leaves 0x02.
    out(COMMAND, OCW2_SPECIFIC_EOI | 3);
    EXPECT_EQ(isr(), 0x02) << "specific EOI for IR3 leaves IR1 in service";
}

// One register combination and what must follow from it. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct priority_case {
    const char* name;
    std::uint8_t irr;
    std::uint8_t isr;
    std::uint8_t imr;
    // Must agree with the three registers, since load() refuses a state whose INT contradicts
    // them.
    bool int_high;
    int taken; // the level the acknowledge takes, -1 for spurious
};
// GoogleTest finds this overload by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const priority_case& row, std::ostream* os) { *os << row.name; }

// Adds the parameter through WithParamInterface, because the fixture already derives from
// ::testing::Test and TestWithParam would bring in a second copy of that base.
class pic8259_priority : public pic8259_test, public ::testing::WithParamInterface<priority_case> {};

TEST_P(pic8259_priority, int_and_acknowledge_follow_fixed_priority) {
    const priority_case& c = GetParam();
    // Starting from the live state keeps the vector base and the finished initialisation valid, so
    // the row sets only the registers under test and INT.
    pic8259_state s = pic.state();
    s.irr = c.irr;
    s.isr = c.isr;
    s.imr = c.imr;
    s.int_out = c.int_high;
    ASSERT_TRUE(pic.load(s)) << "IRR 0x" << std::hex << int{c.irr} << " ISR 0x" << int{c.isr} << " IMR 0x"
                             << int{c.imr} << " with INT " << (c.int_high ? "high" : "low") << ": " << why(s);
    EXPECT_EQ(pic.int_line.level(), c.int_high) << "the INT line follows the loaded state";
    // Runs even in the rows where INT is low. That is how the spurious answer is reached: an
    // acknowledge cycle that finds no request it may take.
    const pic_acknowledge ack = pic.acknowledge();
    if (c.taken < 0) {
        EXPECT_TRUE(ack.spurious);
        // The vector alone cannot tell a spurious acknowledge from a real IR7, as both give 0x50 +
        // 7 = 0x57. The unchanged ISR is what a program can tell them apart by.
        EXPECT_EQ(ack.vector, 0x57) << "a spurious acknowledge gives IR7's vector";
        EXPECT_EQ(pic.state().isr, c.isr) << "a spurious acknowledge sets no ISR bit";
    } else {
        EXPECT_FALSE(ack.spurious);
        EXPECT_EQ(ack.level, c.taken);
        EXPECT_EQ(ack.vector, 0x50 + c.taken);
    }
    // Loading and acknowledging go past out(), so the invariants are checked here by hand.
    EXPECT_EQ(pic8259_inconsistency(pic.state()), nullptr) << why(pic.state());
}

// A request is taken if it is unmasked and outranks what is in service. In
// masked_higher_yields_to_lower, IRR 0x28 holds IR3 and IR5; IMR 0x08 removes IR3, so INT is high
// and IR5 is taken. In lower_than_in_service_waits, IR5 (0x20) stands behind IR3 (ISR 0x08), so
// INT stays low and the acknowledge is spurious. The row ir7_alone checks that a real IR7, which
// shares its vector with the spurious case, is not reported as spurious.
INSTANTIATE_TEST_SUITE_P(
    cases, pic8259_priority,
    ::testing::Values(priority_case{"nothing_pending", 0x00, 0x00, 0x00, false, -1},
                      priority_case{"lowest_number_wins", 0x28, 0x00, 0x00, true, 3},
                      priority_case{"masked_higher_yields_to_lower", 0x28, 0x00, 0x08, true, 5},
                      priority_case{"all_masked", 0x28, 0x00, 0x28, false, -1},
                      priority_case{"lower_than_in_service_waits", 0x20, 0x08, 0x00, false, -1},
                      priority_case{"equal_to_in_service_waits", 0x08, 0x08, 0x00, false, -1},
                      priority_case{"higher_than_in_service_nests", 0x02, 0x08, 0x00, true, 1},
                      priority_case{"ir0_over_everything", 0xFF, 0x00, 0x00, true, 0},
                      priority_case{"ir7_alone", 0x80, 0x00, 0x7F, true, 7}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(pic8259_test, initialisation_words_through_the_ports) {
    // A mask and a latched request are set up first so that their clearing by ICW1 can be seen.
    // 0xF0 masks IR4 to IR7, which leaves IR2 free to request.
    out(MASK, 0xF0);
    pulse(2);
    out(COMMAND, ICW1_INIT | ICW1_SNGL | ICW1_IC4); // ICW1: clears IMR, IRR and ISR
    EXPECT_FALSE(pic.int_output()) << "no request while the controller is being initialised";
    out(MASK, 0x08); // ICW2: vector base 0x08
    // With SNGL set no ICW3 is expected, so the second write after ICW1 is already ICW4. It ends
    // the sequence.
    out(MASK, ICW4_UPM);
    EXPECT_EQ(in(MASK), 0x00) << "ICW1 clears the mask register";
    EXPECT_EQ(irr(), 0x00) << "ICW1 clears the requests";
    out(MASK, 0xFE); // OCW1 again
    EXPECT_EQ(in(MASK), 0xFE);
    // The mask 0xFE leaves IR0 alone open, and its vector is the new base itself: 0x08 + 0.
    pic.set_input(0, true);
    EXPECT_EQ(pic.acknowledge().vector, 0x08);

    // Not single: an ICW3 comes between ICW2 and ICW4.
    out(COMMAND, ICW1_INIT | ICW1_IC4);
    out(MASK, 0x70);
    out(MASK, 0x04); // ICW3, ignored
    out(MASK, ICW4_UPM);
    // Written after ICW4, this is the mask again. 0x3C covers IR2 to IR5, so IR1 stays open for
    // the pulse below.
    out(MASK, 0x3C);
    EXPECT_EQ(in(MASK), 0x3C) << "after ICW1, ICW2, ICW3 and ICW4 the mask port is OCW1 again";
    pic.set_input(1, false);
    pulse(1);
    // IR0 was in service and its input is still high, yet IR1 is taken with 0x70 + 1. This holds
    // because ICW1 emptied ISR and the held input gives no new edge; otherwise IR0 would block IR1
    // or come before it.
    EXPECT_EQ(pic.acknowledge().vector, 0x71);
}

TEST_F(pic8259_test, automatic_end_of_interrupt_leaves_nothing_in_service) {
    out(COMMAND, ICW1_INIT | ICW1_SNGL | ICW1_IC4);
    out(MASK, 0x50);
    // Under automatic end of interrupt the acknowledge still reports its level, but no ISR bit
    // remains, so the program owes no EOI.
    out(MASK, ICW4_UPM | ICW4_AEOI);
    pulse(3);
    EXPECT_EQ(pic.acknowledge().level, 3);
    EXPECT_EQ(isr(), 0x00);
}

TEST_F(pic8259_test, a_state_saved_in_the_middle_of_its_work_loads_into_another_controller) {
    // Saved between ICW2 and ICW3 of a cascaded initialisation.
    out(COMMAND, ICW1_INIT | ICW1_IC4);
    out(MASK, 0x70);
    // The second controller is not on the bus and is never initialised itself: what it knows comes
    // from load(). It is driven by io_write() and io_read() directly, so the check in out() does
    // not run for it.
    pic8259 twin{COMMAND, MASK, trace};
    // The state includes which initialisation word is expected next, so the twin takes the
    // following write as ICW3 and not as a mask.
    ASSERT_TRUE(twin.load(pic.state())) << why(pic.state());
    twin.io_write(MASK, 0x04);     // ICW3
    twin.io_write(MASK, ICW4_UPM); // ICW4
    twin.io_write(MASK, 0xFE);     // OCW1
    EXPECT_EQ(twin.io_read(MASK), 0xFE) << "the loaded controller carries on where the saved one stopped";

    // Saved with two levels in service and one request waiting behind them.
    out(COMMAND, ICW1_INIT | ICW1_SNGL | ICW1_IC4);
    out(MASK, 0x50);
    out(MASK, ICW4_UPM);
    pulse(3);
    pic.acknowledge();
    pulse(1);
    pic.acknowledge();
    // IR4 ranks below both IR1 and IR3 in service, so it latches without raising INT.
    pulse(4);
    // This load replaces what the twin held from the first half of the test, including its vector
    // base 0x70 and its mask 0xFE.
    ASSERT_TRUE(twin.load(pic.state())) << why(pic.state());
    EXPECT_FALSE(twin.int_line.level());
    twin.io_write(COMMAND, EOI); // ends IR1
    twin.io_write(COMMAND, EOI); // ends IR3: IR4 may come
    EXPECT_TRUE(twin.int_line.level());
    EXPECT_EQ(twin.acknowledge().vector, 0x54);
}

// A row is a single edit that makes a valid state contradictory. The edit is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct broken_case {
    const char* name;
    void (*change)(pic8259_state&);
};
void PrintTo(const broken_case& row, std::ostream* os) { *os << row.name; }

class pic8259_invariants : public pic8259_test, public ::testing::WithParamInterface<broken_case> {};

TEST_P(pic8259_invariants, an_inconsistent_state_is_refused_and_nothing_is_loaded) {
    pulse(6); // a controller at work: a request pending, INT high
    // The whole state is compared as text, so a load that copies some fields before it refuses
    // would show up as a difference.
    const std::string before = dump_state(pic.state());
    pic8259_state s = pic.state();
    // Only the copy is changed here; the controller can be altered by load() alone.
    GetParam().change(s);
    EXPECT_NE(pic8259_inconsistency(s), nullptr) << dump_state(s);
    EXPECT_FALSE(pic.load(s)) << dump_state(s);
    EXPECT_EQ(dump_state(pic.state()), before) << "a refused state must leave the controller as it was";
    EXPECT_TRUE(pic.int_line.level()) << "a refused state must leave INT as it was";
}

// The edits start from a finished initialisation with IR6 requested (IRR 0x40) and INT high. Where
// INT would become wrong as a side effect, the row also lowers it, so that just the rule in its
// name is broken. The last four rows do the opposite and break INT itself: for example ISR 0x20
// puts IR5 in service, which outranks IR6, so a high INT no longer fits.
INSTANTIATE_TEST_SUITE_P(
    states, pic8259_invariants,
    ::testing::Values(
        broken_case{"init_step_1", [](pic8259_state& s) { s.init_step = 1; s.int_out = false; s.imr = 0; }},
        broken_case{"init_step_5", [](pic8259_state& s) { s.init_step = 5; s.int_out = false; s.imr = 0; }},
        broken_case{"icw3_expected_though_single", [](pic8259_state& s) { s.init_step = 3; s.int_out = false; }},
        broken_case{"icw4_expected_though_none_follows", [](pic8259_state& s) {
            // Leaves out IC4, so this ICW1 promises no ICW4 and step 4 cannot be reached.
            s.icw1 = ICW1_INIT | ICW1_SNGL;
            s.init_step = 4;
            s.int_out = false;
        }},
        broken_case{"vector_base_with_low_bits", [](pic8259_state& s) { s.vector_base = 0x53; }},
        broken_case{"masked_while_initialising", [](pic8259_state& s) {
            s.init_step = 2;
            s.imr = 0x08;
            s.int_out = false;
        }},
        broken_case{"in_service_while_initialising", [](pic8259_state& s) {
            s.init_step = 2;
            s.isr = 0x08;
            s.int_out = false;
        }},
        broken_case{"in_service_under_automatic_eoi", [](pic8259_state& s) {
            s.icw4 = ICW4_UPM | ICW4_AEOI;
            // IR0 in service outranks the pending IR6, so INT low is right and the ISR bit under
            // automatic end of interrupt is the sole contradiction.
            s.isr = 0x01;
            s.int_out = false;
        }},
        broken_case{"int_low_with_a_request", [](pic8259_state& s) { s.int_out = false; }},
        broken_case{"int_high_while_masked", [](pic8259_state& s) { s.imr = 0x40; }},
        broken_case{"int_high_below_what_is_in_service", [](pic8259_state& s) { s.isr = 0x20; }},
        broken_case{"int_high_while_initialising", [](pic8259_state& s) { s.init_step = 2; }}),
    [](const auto& row) { return std::string(row.param.name); });

// One record in the trace's unmodelled category: the port and value of the
// write, and a piece of the feature's name.
struct unmodelled_record {
    std::uint16_t port;
    std::uint8_t value;
    // Searched for inside the record's text, so it need not be the whole message.
    const char* feature;
};

struct unmodelled_case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes; // after the start-up's initialisation
    // The records in the order they must appear; an empty list means that the writes must pass
    // without one.
    std::vector<unmodelled_record> told;
};
void PrintTo(const unmodelled_case& row, std::ostream* os) { *os << row.name; }

class pic8259_unmodelled : public pic8259_test, public ::testing::WithParamInterface<unmodelled_case> {};

TEST_P(pic8259_unmodelled, each_use_of_a_feature_the_model_lacks_is_told_once) {
    const unmodelled_case& c = GetParam();
    trace_capture seen;
    // Attached after SetUp() has run, so the start-up's initialisation is not among the events
    // counted.
    seen.attach(trace);
    trace.enable(trace_device::pic, trace_category::unmodelled);
    for (const auto& [port, value] : c.writes)
        out(port, value);
    // An ASSERT, because the loop below indexes the captured events by the expected count.
    ASSERT_EQ(seen.events.size(), c.told.size()) << seen.all();
    for (std::size_t i = 0; i < c.told.size(); ++i) {
        EXPECT_EQ(seen.events[i].category, trace_category::unmodelled) << seen.lines[i];
        EXPECT_EQ(seen.events[i].address, c.told[i].port) << seen.lines[i];
        EXPECT_EQ(seen.events[i].value, c.told[i].value) << seen.lines[i];
        EXPECT_NE(seen.texts[i].find(c.told[i].feature), std::string::npos)
            << "expected a record naming " << c.told[i].feature << ", got: " << seen.lines[i];
    }
}

// Each row differs from modelled use by the bits it names. ICW1 0x13 has SNGL and IC4 set; 0x1B
// adds LTIM, 0x11 lacks SNGL and 0x12 lacks IC4. One write can give several records: ICW4 0x1C has
// uPM clear and both BUF and SFNM set, which makes three, in that order. Leaving special mask mode
// gives no record, while each poll command gives its own.
INSTANTIATE_TEST_SUITE_P(
    features, pic8259_unmodelled,
    ::testing::Values(
        unmodelled_case{"what_is_modelled_tells_nothing",
                        {{COMMAND, 0x13}, {MASK, 0x50}, {MASK, 0x03}, {MASK, 0x08}, {COMMAND, 0x20},
                         {COMMAND, 0x63}, {COMMAND, 0x40}, {COMMAND, READ_ISR}, {COMMAND, READ_IRR}},
                        {}},
        unmodelled_case{"level_triggered", {{COMMAND, 0x1B}, {MASK, 0x50}, {MASK, 0x01}},
                        {{COMMAND, 0x1B, "ICW1 LTIM"}}},
        unmodelled_case{"cascaded", {{COMMAND, 0x11}, {MASK, 0x50}, {MASK, 0x04}, {MASK, 0x01}},
                        {{COMMAND, 0x11, "ICW1 SNGL"}}},
        unmodelled_case{"no_icw4_is_8080_mode", {{COMMAND, 0x12}, {MASK, 0x50}}, {{COMMAND, 0x12, "ICW1 IC4"}}},
        unmodelled_case{"icw4_8080_mode", {{COMMAND, 0x13}, {MASK, 0x50}, {MASK, 0x00}},
                        {{MASK, 0x00, "ICW4 uPM"}}},
        unmodelled_case{"buffered", {{COMMAND, 0x13}, {MASK, 0x50}, {MASK, 0x0D}}, {{MASK, 0x0D, "ICW4 BUF"}}},
        unmodelled_case{"master_slave_bit_without_buffered_mode_does_nothing", {{COMMAND, 0x13}, {MASK, 0x50}, {MASK, 0x05}},
                        {}},
        unmodelled_case{"special_fully_nested", {{COMMAND, 0x13}, {MASK, 0x50}, {MASK, 0x11}},
                        {{MASK, 0x11, "ICW4 SFNM"}}},
        unmodelled_case{"three_in_one_icw4", {{COMMAND, 0x13}, {MASK, 0x50}, {MASK, 0x1C}},
                        {{MASK, 0x1C, "ICW4 uPM"}, {MASK, 0x1C, "ICW4 BUF"}, {MASK, 0x1C, "ICW4 SFNM"}}},
        unmodelled_case{"rotate_on_end_of_interrupt", {{COMMAND, 0xA0}}, {{COMMAND, 0xA0, "OCW2 R"}}},
        unmodelled_case{"rotate_in_automatic_eoi", {{COMMAND, 0x80}}, {{COMMAND, 0x80, "OCW2 R"}}},
        unmodelled_case{"set_priority", {{COMMAND, 0xC3}}, {{COMMAND, 0xC3, "OCW2 R"}}},
        unmodelled_case{"special_mask_mode_set_then_reset", {{COMMAND, 0x68}, {COMMAND, 0x48}},
                        {{COMMAND, 0x68, "OCW3 ESMM"}}},
        unmodelled_case{"poll", {{COMMAND, 0x0C}}, {{COMMAND, 0x0C, "OCW3 P"}}},
        unmodelled_case{"poll_twice_told_twice", {{COMMAND, 0x0C}, {COMMAND, 0x0E}},
                        {{COMMAND, 0x0C, "OCW3 P"}, {COMMAND, 0x0E, "OCW3 P"}}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
