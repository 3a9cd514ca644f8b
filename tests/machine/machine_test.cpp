// Machine identification, the card line's mask bit, the card vector and the
// interrupt handler, on both supported models, the Q9 and unknown types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/port.h"
#include "machine/interrupt_handler.h"
#include "machine/machine.h"
#include "tests/support/access_text.h"
#include "tests/support/pic_double.h"
#include "tests/support/console_capture.h"
#include "tests/support/screen_rows.h"
#include "tests/support/row_name.h"

using namespace sim;

namespace {

// Runs the machine code on a scripted machine with two interrupt controllers, one at ports 0x00
// and 0x02 for type 0, the other at 0x68 and 0x6A for type 1. A test first puts the type byte into
// memory, then calls machine_setup, which identifies the machine, loads the card ports and masks
// the card line. card_irq_toggle and the interrupt handler rely on what that call left in globals.
// Results are read from the mask registers, the access log and the captured screen.
constexpr std::uint32_t CONTROLLER_PORTS[] = {0x00, 0x02, 0x68, 0x6A};

class MachineTest : public ::testing::Test {
protected:
    // The globals outlive a test, so they are zeroed here; otherwise ports left by a type 1 test
    // could hide a setup that failed to load them.
    void SetUp() override {
        machine_type = 0;
        pic_command_port = 0;
        pic_mask_port = 0;
        card_irq_bit = 0;
        interrupt_seen = 0;
        card_addr_hi_port = card_doorbell_port = card_addr_lo_port = card_data_port = 0;
        machine.attach(pic0);
        machine.attach(pic1);
        machine.install();
    }

    // Must come before machine_setup, which takes the type from this byte.
    void set_type(std::uint8_t type) { machine.memory(0x0040, 0x0001) = type; }
    // Every type but 1 gets pic0, so the rows for unsupported types check that its mask stays
    // 0x00.
    pic_double& pic_of(std::uint8_t type) { return type == 1 ? pic1 : pic0; }

    std::size_t controller_accesses() const {
        std::size_t n = 0;
        for (const auto& a : machine.log())
            for (auto p : CONTROLLER_PORTS)
                if ((a.kind == hw_access_kind::port_in || a.kind == hw_access_kind::port_out) && a.address == p)
                    ++n;
        return n;
    }

    // Must stay above the two controllers: members are initialised in order of declaration, and
    // both take the machine.
    scripted_machine machine;
    pic_double pic0{machine, 0x00, 0x02, 0x08};
    pic_double pic1{machine, 0x68, 0x6A, 0x20};
    console_capture console;
};

struct type_case {
    const char* name;
    std::uint8_t type;
    std::uint8_t mask_before;
    std::uint8_t after_setup;
    std::uint8_t after_toggle;
    std::uint8_t after_second_toggle;
    std::uint8_t after_second_setup;
    const char* warning; // row 1, where the cursor stood; "" for none
};

void PrintTo(const type_case& row, std::ostream* os) { *os << row.name; }

// The card line is bit 0x08 on type 0 and 0x20 on type 1. From 0xF1, setup gives 0xF1 | 0x08 =
// 0xF9, and toggles then alternate between 0xF1 and 0xF9. An already masked line stays masked in
// setup, which sets the bit instead of flipping it: 0xFF stays 0xFF, and the first toggle gives
// 0xDF.
const type_case TYPE_CASES[] = {
    {"Type0", 0, 0x00, 0x08, 0x00, 0x08, 0x08, ""},
    {"Type0OtherLinesKept", 0, 0xF1, 0xF9, 0xF1, 0xF9, 0xF9, ""},
    {"Type0AlreadyMasked", 0, 0x08, 0x08, 0x00, 0x08, 0x08, ""},
    {"Type1", 1, 0x41, 0x61, 0x41, 0x61, 0x61, ""},
    {"Type1AlreadyMasked", 1, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, ""},
    {"Type2Q9", 2, 0x00, 0x00, 0x00, 0x00, 0x00, "help, I'm trapped in a Q9 !"},
    {"Type3Unknown", 3, 0x00, 0x00, 0x00, 0x00, 0x00, "the machine type 3: no interrupt !"},
    {"Type255Unknown", 255, 0x00, 0x00, 0x00, 0x00, 0x00, "the machine type 255: no interrupt !"},
};

class MachineTypes : public MachineTest, public ::testing::WithParamInterface<type_case> {};

TEST_P(MachineTypes, SetupAndToggleDriveOnlyTheKnownController) {
    const auto& c = GetParam();
    set_type(c.type);
    pic0.mask = pic1.mask = c.mask_before;
    bool supported = c.type <= 1;

    machine_setup();
    EXPECT_EQ(machine_type, c.type);
    EXPECT_EQ(pic_of(c.type).mask, c.after_setup) << "mask register after machine_setup";
    card_irq_toggle();
    EXPECT_EQ(pic_of(c.type).mask, c.after_toggle) << "mask register after card_irq_toggle";
    card_irq_toggle();
    EXPECT_EQ(pic_of(c.type).mask, c.after_second_toggle) << "a toggle of an unmasked line masks it";
    // A third toggle leaves the line unmasked, so that the second machine_setup has a bit to set
    // and cannot pass by doing nothing.
    card_irq_toggle();
    machine_setup();
    EXPECT_EQ(pic_of(c.type).mask, c.after_second_setup) << "mask register after the second machine_setup";

    if (!supported) {
        EXPECT_EQ(controller_accesses(), 0u) << "no controller port may be touched on type " << int{c.type}
                                             << ":\n" << accesses_text(machine.log());
        EXPECT_EQ(pic_command_port, 0u);
        EXPECT_EQ(pic_mask_port, 0u);
        EXPECT_EQ(card_irq_bit, 0u);
    }
    // The warning is written at the cursor by each machine_setup, with its newline.
    screen_rows expected;
    // machine_setup ran twice, so the warning stands on rows 1 and 2. For supported types the
    // expected screen stays empty.
    if (*c.warning != '\0')
        expected = {{1, c.warning}, {2, c.warning}};
    EXPECT_TRUE(screen_is(console.screen(), expected));
}

// The card ports do not depend on the type: even a machine that gets no interrupt has them loaded.
TEST_P(MachineTypes, SetupLoadsTheCardPortsOnEveryType) {
    set_type(GetParam().type);
    machine_setup();
    EXPECT_EQ(card_addr_hi_port, 0x120u);
    EXPECT_EQ(card_doorbell_port, 0x122u);
    EXPECT_EQ(card_addr_lo_port, 0x124u);
    EXPECT_EQ(card_data_port, 0x126u);
}

INSTANTIATE_TEST_SUITE_P(Types, MachineTypes, ::testing::ValuesIn(TYPE_CASES), row_name{});

// The mask is one read and one write of the whole register, nothing else.
TEST_F(MachineTest, SetupMasksWithOneReadAndOneWrite) {
    set_type(1);
    pic1.mask = 0x41;
    machine_setup();
    // The register is read first so that the other lines keep their bits: 0x41 | 0x20 = 0x61.
    std::vector<hw_access> expected = {in_of(0x6A, 0x41), out_of(0x6A, 0x61)};
    EXPECT_EQ(accesses_to(machine.log(), {0x00, 0x02, 0x68, 0x6A}), expected) << accesses_text(machine.log());
}

TEST_F(MachineTest, VectorEntryHoldsTheHandlerLowBytesFirst) {
    far_address code = hw_handler_address(card_interrupt_handler);
    set_vector(card_interrupt_handler, CARD_VECTOR);
    // A vector entry takes four bytes, so vector 0x53 starts at 0x53 * 4 = 0x14C: the offset comes
    // first, then the segment.
    std::vector<hw_access> expected = {
        {hw_access_kind::memory_write, 0x14C, static_cast<std::uint8_t>(code.offset & 0xFF)},
        {hw_access_kind::memory_write, 0x14D, static_cast<std::uint8_t>(code.offset >> 8)},
        {hw_access_kind::memory_write, 0x14E, static_cast<std::uint8_t>(code.segment & 0xFF)},
        {hw_access_kind::memory_write, 0x14F, static_cast<std::uint8_t>(code.segment >> 8)},
    };
    EXPECT_EQ(machine.of_kind(hw_access_kind::memory_write), expected)
        << "vector 0x53 at 0000:014C, handler at " << std::hex << code.segment << ":" << code.offset << "\n"
        << accesses_text(machine.log());
}

struct interrupt_case {
    const char* name;
    std::uint8_t type;
    std::uint32_t command_port;
};

void PrintTo(const interrupt_case& row, std::ostream* os) { *os << row.name; }

// Only these two types have a controller that the code drives, each with its own command port.
const interrupt_case INTERRUPT_CASES[] = {
    {"Type0", 0, 0x00},
    {"Type1", 1, 0x68},
};

class CardInterrupt : public MachineTest, public ::testing::WithParamInterface<interrupt_case> {};

// Two interrupts in the unmasked window: two end-of-interrupt commands, and
// the flag ends at 1; while masked, the line is not taken.
TEST_P(CardInterrupt, TwoInterruptsGiveTwoEndOfInterrupts) {
    const auto& c = GetParam();
    set_type(c.type);
    machine_setup();
    set_vector(card_interrupt_handler, CARD_VECTOR);
    interrupt_seen = 0;

    // The request is held by the controller, not lost, and becomes the first of the two interrupts
    // once the line is unmasked.
    pic_of(c.type).raise_card_line(); // masked: waits
    // The value read does not matter; the access gives the machine a point at which it could take
    // a pending interrupt.
    port_in(0x120);
    EXPECT_EQ(interrupt_seen, 0) << "taken while the card line was masked";

    card_irq_toggle();
    port_in(0x120); // an instruction boundary: the first is taken
    pic_of(c.type).raise_card_line();
    port_in(0x120);
    // Masks the card line again and so closes the window in which interrupts are taken.
    machine_setup();

    EXPECT_EQ(machine.interrupts_taken(), 2u);
    // interrupt_seen is a flag, not a counter, so the two interrupts are counted by the machine
    // instead.
    EXPECT_EQ(interrupt_seen, 1);
    std::vector<hw_access> eoi = {out_of(c.command_port, 0x20), out_of(c.command_port, 0x20)};
    // The list holds all accesses to the command port, so this also shows that setup and toggle
    // leave that port alone.
    EXPECT_EQ(accesses_to(machine.log(), {c.command_port}), eoi)
        << "end-of-interrupt commands at the command port:\n" << accesses_text(machine.log());
}

INSTANTIATE_TEST_SUITE_P(Types, CardInterrupt, ::testing::ValuesIn(INTERRUPT_CASES), row_name{});

} // namespace
