// The 8259A-type controller through its two ports, as the programs and the
// processor's acknowledge cycle use it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "sim/io_bus.h"
#include "sim/pic8259.h"
#include "sim/trace.h"

using namespace sim;

namespace {

constexpr std::uint16_t COMMAND = 0x00;
constexpr std::uint16_t MASK = 0x02;
constexpr std::uint8_t EOI = 0x20;
constexpr std::uint8_t READ_IRR = 0x0A; // OCW3 RR=1 RIS=0
constexpr std::uint8_t READ_ISR = 0x0B; // OCW3 RR=1 RIS=1

class pic8259_test : public ::testing::Test {
protected:
    void SetUp() override {
        bus.map(COMMAND, pic);
        bus.map(MASK, pic);
        pic.initialise(0x50, 0x00);
    }
    void out(std::uint16_t port, std::uint8_t value) {
        bus.write(port, value);
        ASSERT_TRUE(pic.consistent()) << dump_state(pic.state());
    }
    std::uint8_t in(std::uint16_t port) { return bus.read(port); }
    std::uint8_t irr() {
        out(COMMAND, READ_IRR);
        return in(COMMAND);
    }
    std::uint8_t isr() {
        out(COMMAND, READ_ISR);
        const std::uint8_t v = in(COMMAND);
        out(COMMAND, READ_IRR);
        return v;
    }
    void pulse(int level) {
        pic.set_input(level, true);
        pic.set_input(level, false);
    }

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
    out(MASK, 0x08);
    pic.set_input(3, true);
    EXPECT_EQ(irr(), 0x08) << "the request of IR3 must latch although IR3 is masked";
    EXPECT_FALSE(pic.int_output()) << "a masked request must not raise INT";
    EXPECT_FALSE(pic.int_line.level());

    pic.set_input(3, false); // the latch holds after the input falls
    out(MASK, 0x00);
    EXPECT_TRUE(pic.int_output()) << "unmasking IR3 must raise INT for the latched request";
    EXPECT_TRUE(pic.int_line.level());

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
    EXPECT_EQ(pic.acknowledge().level, 5);
    out(COMMAND, EOI);
    EXPECT_FALSE(pic.int_output()) << "IR5 still high but no new edge: no new request";
    EXPECT_EQ(irr(), 0x00);
    pic.set_input(5, false);
    pic.set_input(5, true);
    EXPECT_TRUE(pic.int_output()) << "falling and rising again is a new request";
}

TEST_F(pic8259_test, non_specific_end_of_interrupt_ends_the_highest_in_service) {
    pulse(3);
    EXPECT_EQ(pic.acknowledge().level, 3);
    pulse(1); // outranks IR3, so it nests
    EXPECT_TRUE(pic.int_output()) << "IR1 outranks IR3 in service";
    EXPECT_EQ(pic.acknowledge().level, 1);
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
    out(COMMAND, OCW2_SPECIFIC_EOI | 3);
    EXPECT_EQ(isr(), 0x02) << "specific EOI for IR3 leaves IR1 in service";
}

struct priority_case {
    const char* name;
    std::uint8_t irr;
    std::uint8_t isr;
    std::uint8_t imr;
    bool int_high;
    int taken; // the level the acknowledge takes, -1 for spurious
};
void PrintTo(const priority_case& row, std::ostream* os) { *os << row.name; }

class pic8259_priority : public pic8259_test, public ::testing::WithParamInterface<priority_case> {};

TEST_P(pic8259_priority, int_and_acknowledge_follow_fixed_priority) {
    const priority_case& c = GetParam();
    pic8259_state s = pic.state();
    s.irr = c.irr;
    s.isr = c.isr;
    s.imr = c.imr;
    pic.load(s);
    EXPECT_EQ(pic.int_output(), c.int_high)
        << "IRR 0x" << std::hex << int{c.irr} << " ISR 0x" << int{c.isr} << " IMR 0x" << int{c.imr};
    const pic_acknowledge ack = pic.acknowledge();
    if (c.taken < 0) {
        EXPECT_TRUE(ack.spurious);
        EXPECT_EQ(ack.vector, 0x57) << "a spurious acknowledge gives IR7's vector";
        EXPECT_EQ(pic.state().isr, c.isr) << "a spurious acknowledge sets no ISR bit";
    } else {
        EXPECT_FALSE(ack.spurious);
        EXPECT_EQ(ack.level, c.taken);
        EXPECT_EQ(ack.vector, 0x50 + c.taken);
    }
    EXPECT_TRUE(pic.consistent());
}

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
    out(MASK, 0xF0);
    pulse(2);
    out(COMMAND, ICW1_INIT | ICW1_SNGL | ICW1_IC4); // ICW1: clears IMR, IRR and ISR
    EXPECT_FALSE(pic.int_output()) << "no request while the controller is being initialised";
    out(MASK, 0x08); // ICW2: vector base 0x08
    out(MASK, ICW4_UPM);
    EXPECT_EQ(in(MASK), 0x00) << "ICW1 clears the mask register";
    EXPECT_EQ(irr(), 0x00) << "ICW1 clears the requests";
    out(MASK, 0xFE); // OCW1 again
    EXPECT_EQ(in(MASK), 0xFE);
    pic.set_input(0, true);
    EXPECT_EQ(pic.acknowledge().vector, 0x08);

    // Not single: an ICW3 comes between ICW2 and ICW4.
    out(COMMAND, ICW1_INIT | ICW1_IC4);
    out(MASK, 0x70);
    out(MASK, 0x04); // ICW3, ignored
    out(MASK, ICW4_UPM);
    out(MASK, 0x3C);
    EXPECT_EQ(in(MASK), 0x3C) << "after ICW1, ICW2, ICW3 and ICW4 the mask port is OCW1 again";
    pic.set_input(1, false);
    pulse(1);
    EXPECT_EQ(pic.acknowledge().vector, 0x71);
}

TEST_F(pic8259_test, automatic_end_of_interrupt_leaves_nothing_in_service) {
    out(COMMAND, ICW1_INIT | ICW1_SNGL | ICW1_IC4);
    out(MASK, 0x50);
    out(MASK, ICW4_UPM | ICW4_AEOI);
    pulse(3);
    EXPECT_EQ(pic.acknowledge().level, 3);
    EXPECT_EQ(isr(), 0x00);
}

} // namespace
