// The virtual machine behind the platform primitives: machine types, costs,
// the order of one primitive and the processor's interrupt acceptance.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "platform/hardware.h"
#include "sim/timing.h"
#include "sim/station_lines.h"
#include "sim/virtual_machine.h"
#include "tests/sim/trace_capture.h"

using namespace sim;

namespace {

// Drives a virtual machine through the same hw_ primitives the programs use and checks when time,
// events, interrupts and the access itself take effect. A machine must be installed before a
// primitive is called, and an interrupt is taken only inside a primitive, never when a line
// changes. The handler is a plain function without parameters, so it reports through one global
// log, which tests using it reset and point at their own machine. Hooks throw to get back out of a
// crash or a halt.
constexpr std::uint16_t VECTOR_SEGMENT = 0x0000;
constexpr std::uint16_t CARD_VECTOR_OFFSET = 0x014C; // 0x53 * 4
// The non-specific end of interrupt of the 8259: it ends the highest level in service, so the
// handler need not know which input it serves.
constexpr std::uint8_t EOI = 0x20;

// What the test's interrupt handler saw; one handler for the whole binary,
// as the slave has one.
struct handler_log {
    int runs = 0;
    // Starts as true so that a handler that never ran cannot pass for one that ran with interrupts
    // disabled.
    bool interrupts_were_enabled = true;
    // Clock on entry, before the handler's own accesses add their cost.
    vtime entered_at = 0;
    // Port 0 is also the controller's command port on machine type 0, so tests on that type may
    // leave this alone.
    std::uint16_t eoi_port = 0;
    // When false the level stays in service, and the controller holds back requests of lower
    // priority.
    bool send_eoi = true;
    bool step_after_eoi = false; // one more primitive inside the handler
    // Handlers entered and not yet left; deepest keeps its highest value, so a deepest of 1 means
    // no nesting.
    int depth = 0;
    int deepest = 0;
    // Must be set before an interrupt can arrive: the handler uses it without a check.
    virtual_machine* machine = nullptr;
};
handler_log seen;

// Samples the flag and the clock first, because the port write that follows is itself a primitive
// and moves the clock.
void card_handler() {
    ++seen.runs;
    if (++seen.depth > seen.deepest)
        seen.deepest = seen.depth;
    seen.interrupts_were_enabled = seen.machine->interrupts_enabled();
    seen.entered_at = seen.machine->clock().now();
    if (seen.send_eoi)
        hw_port_out(seen.eoi_port, EOI);
    // With its level already ended, a waiting request is held back here only by the processor's
    // disabled interrupts.
    if (seen.step_after_eoi)
        hw_delay_step();
    --seen.depth;
}

// Thrown by the hooks to unwind out of the primitive that called them.
struct crashed {};

void out(std::uint16_t port, std::uint8_t value) { hw_port_out(port, value); }
std::uint8_t in(std::uint16_t port) { return hw_port_in(port); }

// Writes the vector table entry as set_vector does: offset, then segment, low bytes first.
void install_vector(std::uint16_t entry_offset, far_address handler) {
    // F000:1234, for example, is stored as 34 12 00 F0. These are four primitives that advance the
    // clock, so a test that computes an instant installs its vectors first.
    hw_memory_write(VECTOR_SEGMENT, entry_offset, static_cast<std::uint8_t>(handler.offset & 0xFF));
    hw_memory_write(VECTOR_SEGMENT, static_cast<std::uint16_t>(entry_offset + 1), static_cast<std::uint8_t>(handler.offset >> 8));
    hw_memory_write(VECTOR_SEGMENT, static_cast<std::uint16_t>(entry_offset + 2), static_cast<std::uint8_t>(handler.segment & 0xFF));
    hw_memory_write(VECTOR_SEGMENT, static_cast<std::uint16_t>(entry_offset + 3), static_cast<std::uint8_t>(handler.segment >> 8));
}

struct wiring_case {
    const char* name;
    std::uint8_t type;
    std::uint16_t command_port;
    std::uint16_t mask_port;
    // The card's input as a mask bit: 0x08 is IR3 and 0x20 is IR5.
    std::uint8_t card_bit;
};
void PrintTo(const wiring_case& row, std::ostream* os) { *os << row.name; }

class interrupt_acceptance : public ::testing::TestWithParam<wiring_case> {
protected:
    void SetUp() override {
        // From here on the hw_ primitives act on this machine.
        vm.install();
        wire_station_lines(vm, card_irq);
        // The log outlives each test, so it is cleared before the fields that depend on the row
        // are filled in.
        seen = handler_log{};
        seen.machine = &vm;
        seen.eoi_port = GetParam().command_port;
        // A crash no test expects leaves the primitive as an exception and fails the test at once.
        vm.set_crash_hook([](virtual_machine&, const vm_crash&) { throw crashed{}; });
    }
    // Reads the mask and writes it back with only the card's bit changed, so the other inputs keep
    // their setting. On type 0 a mask of 0x00 becomes 0x08 and back. Both accesses are primitives
    // and cost time.
    void mask_card(bool masked) {
        const std::uint8_t m = in(GetParam().mask_port);
        out(GetParam().mask_port, static_cast<std::uint8_t>(masked ? (m | GetParam().card_bit) : (m & ~GetParam().card_bit)));
    }

    // GoogleTest sets the parameter before it builds the fixture, so it can be used in this
    // initializer.
    virtual_machine vm{GetParam().type};
    irq_line card_irq{"card IRQ"}; // the card's output, as a card would drive it
};

// Follows one request from the edge to the return, then shows that a line staying high asks for
// nothing more.
TEST_P(interrupt_acceptance, the_card_line_runs_the_handler_at_the_next_primitive) {
    install_vector(CARD_VECTOR_OFFSET, hw_handler_address(card_handler));
    mask_card(false);
    trace_capture trace;
    vm.trace().enable(trace_device::cpu, trace_category::irq);
    trace.attach(vm.trace());

    // No primitive follows before the next check, so the handler has had no chance to run.
    card_irq.set(true);
    EXPECT_EQ(seen.runs, 0) << "raising the line is not an instruction boundary";
    const vtime before = vm.clock().now();
    hw_delay_step();
    EXPECT_EQ(seen.runs, 1) << "the handler must run at the first primitive after the line rose";
    EXPECT_FALSE(seen.interrupts_were_enabled) << "the handler runs with interrupts disabled";
    EXPECT_TRUE(vm.interrupts_enabled()) << "the return from interrupt enables them again";
    // The step's own cost is charged before the interrupt is taken, and the entry cost before the
    // handler's first statement.
    EXPECT_EQ(seen.entered_at, before + timing::DELAY_STEP + timing::INTERRUPT_ENTRY);
    EXPECT_EQ(vm.pic()->state().isr, 0) << "the handler's end of interrupt reached port 0x"
                                        << std::hex << GetParam().command_port;
    ASSERT_EQ(trace.events.size(), 1u) << trace.all();
    // Both wirings must deliver the same vector, although the card sits on IR3 on one type and on
    // IR5 on the other.
    EXPECT_EQ(trace.events[0].address, CARD_INTERRUPT_VECTOR) << trace.all();

    hw_delay_step();
    EXPECT_EQ(seen.runs, 1) << "one edge, one interrupt";
    // The controller latches rising edges, so the line has to fall before it can ask again.
    card_irq.set(false);
    card_irq.set(true);
    hw_delay_step();
    EXPECT_EQ(seen.runs, 2) << "a second edge is a second interrupt";
}

TEST_P(interrupt_acceptance, the_card_line_drives_the_input_the_board_gives_it_and_no_other) {
    card_irq.set(true);
    // An exact comparison of the whole input byte, so a second input that followed the line would
    // fail too.
    EXPECT_EQ(vm.pic()->state().inputs, GetParam().card_bit) << "IR" << vm.card_input() << " alone follows the card's IRQ";
    card_irq.set(false);
    EXPECT_EQ(vm.pic()->state().inputs, 0);
}

TEST_P(interrupt_acceptance, a_masked_line_waits_until_it_is_unmasked) {
    install_vector(CARD_VECTOR_OFFSET, hw_handler_address(card_handler));
    // The start-up leaves the inputs unmasked, so the mask has to be set before the line rises.
    mask_card(true);
    card_irq.set(true);
    for (int i = 0; i < 100; ++i)
        hw_delay_step();
    EXPECT_EQ(seen.runs, 0) << "the card line is masked (bit 0x" << std::hex << int{GetParam().card_bit} << ")";
    // The write's interrupt boundary comes before its access, when the old mask still applies; the
    // request can therefore be taken at the next primitive at the earliest.
    mask_card(false);
    EXPECT_EQ(seen.runs, 0) << "the unmasking write itself is the access, not yet a boundary";
    hw_delay_step();
    EXPECT_EQ(seen.runs, 1) << "the request latched while masked is taken once unmasked";
}

TEST_P(interrupt_acceptance, no_interrupt_nests_inside_the_handler) {
    install_vector(CARD_VECTOR_OFFSET, hw_handler_address(card_handler));
    // Both inputs share one handler, so its depth counter would catch either interrupting the
    // other.
    install_vector(4 * PIC_VECTOR_BASE, hw_handler_address(card_handler)); // IR0
    mask_card(false);
    seen.step_after_eoi = true; // after its end of interrupt the card's request is due
    vm.pic()->set_input(0, true); // IR0 outranks the card
    card_irq.set(true);
    // Both requests are waiting at this boundary and IR0 wins. Its handler ends IR0 and then makes
    // one more step, a boundary at which the controller already offers the card's request but
    // interrupts are still disabled.
    hw_delay_step();
    EXPECT_EQ(seen.runs, 1) << "IR0 first; the card must wait for the return from interrupt";
    EXPECT_EQ(seen.deepest, 1) << "a handler was entered inside another";
    hw_delay_step();
    EXPECT_EQ(seen.runs, 2) << "the card's request is taken at the first boundary after the return";
    EXPECT_EQ(seen.deepest, 1);
}

TEST_P(interrupt_acceptance, a_request_lower_than_the_one_in_service_waits_for_its_end) {
    install_vector(CARD_VECTOR_OFFSET, hw_handler_address(card_handler));
    install_vector(4 * PIC_VECTOR_BASE, hw_handler_address(card_handler));
    mask_card(false);
    // Unlike the test above, the processor is free again after the return, so only the
    // controller's priority rule holds the card back.
    seen.send_eoi = false; // IR0 stays in service
    vm.pic()->set_input(0, true);
    card_irq.set(true);
    hw_delay_step();
    // This second step is a boundary with interrupts enabled; without the level still in service
    // the card would be taken here.
    hw_delay_step();
    EXPECT_EQ(seen.runs, 1) << "the card waits for IR0's end of interrupt";
    // Ends IR0 from outside the handler. Like the unmasking write, it takes effect after its own
    // boundary, so one more step is needed.
    out(GetParam().command_port, EOI);
    hw_delay_step();
    EXPECT_EQ(seen.runs, 2);
}

TEST_P(interrupt_acceptance, a_vector_into_nowhere_crashes_the_machine) {
    // The offset comes first in a far address: this is F000:1234, where no handler is registered.
    install_vector(CARD_VECTOR_OFFSET, far_address{0x1234, 0xF000});
    mask_card(false);
    std::vector<vm_crash> crashes;
    // Replaces the fixture's hook with one that records the crash before it throws.
    vm.set_crash_hook([&crashes](virtual_machine&, const vm_crash& c) {
        crashes.push_back(c);
        throw crashed{};
    });
    trace_capture trace;
    vm.trace().enable(trace_device::cpu, trace_category::crash);
    trace.attach(vm.trace());

    card_irq.set(true);
    EXPECT_THROW(hw_delay_step(), crashed);
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0].vector, CARD_INTERRUPT_VECTOR);
    EXPECT_EQ(crashes[0].entry.segment, 0xF000);
    EXPECT_EQ(crashes[0].entry.offset, 0x1234);
    EXPECT_TRUE(vm.crashed());
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_NE(trace.texts[0].find("F000:1234"), std::string::npos) << trace.all();
}

// The two types with a controller, each at its own pair of ports and with the card on a different
// input.
INSTANTIATE_TEST_SUITE_P(types, interrupt_acceptance,
                         ::testing::Values(wiring_case{"type0_ir3", 0, 0x00, 0x02, 0x08},
                                           wiring_case{"type1_ir5", 1, 0x68, 0x6A, 0x20}),
                         [](const auto& row) { return std::string(row.param.name); });

struct type_case {
    const char* name;
    std::uint8_t type;
    // An int, so that -1 lies outside the 16-bit port range.
    int pic_mask_port; // -1: no controller
    // Ports where another machine type has its controller and this one must have nothing.
    std::vector<std::uint16_t> open_ports;
};
void PrintTo(const type_case& row, std::ostream* os) { *os << row.name; }

class machine_types : public ::testing::TestWithParam<type_case> {
protected:
    void SetUp() override {
        vm.install();
        wire_station_lines(vm, card_irq);
    }
    virtual_machine vm{GetParam().type};
    irq_line card_irq{"card IRQ"}; // the card's output, as a card would drive it
};

TEST_P(machine_types, type_byte_controller_and_link_ports) {
    const type_case& c = GetParam();
    // Segment 0040, offset 0001 is 0x40 * 16 + 1 = 0x401, the address the next line reads directly
    // from memory.
    EXPECT_EQ(hw_memory_read(0x0040, 0x0001), c.type) << "the machine-type byte at 0040:0001";
    EXPECT_EQ(vm.memory().read(0x00401), c.type);
    if (c.pic_mask_port >= 0) {
        const auto mask = static_cast<std::uint16_t>(c.pic_mask_port);
        ASSERT_NE(vm.pic(), nullptr);
        // An unmasked start is what lets other tests take the card's interrupt without touching
        // the mask.
        EXPECT_EQ(in(mask), 0x00) << "the start-up leaves every input unmasked";
        out(mask, 0x41);
        EXPECT_EQ(in(mask), 0x41) << "mask port 0x" << std::hex << mask << " reads back what was written";
    } else {
        EXPECT_EQ(vm.pic(), nullptr);
        EXPECT_FALSE(vm.card_interrupt_wired());
        card_irq.set(true); // goes nowhere
        hw_delay_step();
    }
    for (std::uint16_t port : c.open_ports) {
        // The write comes first so that a port that kept the value would answer 0x08 and be
        // noticed.
        out(port, 0x08);
        EXPECT_EQ(in(port), 0xFF) << "port 0x" << std::hex << port << " has no device on this machine type";
    }
    out(0x62, 0x18); // the SIO is on every type
    // The whole register is compared: no other status bit may be set, such as one for a received
    // character.
    EXPECT_EQ(in(0x62), RR0_TX_BUFFER_EMPTY) << "RR0 of the link channel at 0x62";
}

// Types 0 and 1 each check that the other's controller ports are empty; the remaining types check
// both pairs.
INSTANTIATE_TEST_SUITE_P(
    types, machine_types,
    ::testing::Values(type_case{"type0", 0, 0x02, {0x68, 0x6A}}, type_case{"type1", 1, 0x6A, {0x00, 0x02}},
                      type_case{"type2", 2, -1, {0x00, 0x02, 0x68, 0x6A}},
                      type_case{"type3", 3, -1, {0x00, 0x02, 0x68, 0x6A}},
                      type_case{"type255", 255, -1, {0x00, 0x02, 0x68, 0x6A}}),
    [](const auto& row) { return std::string(row.param.name); });

// Raises the eight inputs one after the other and reads from the processor's trace which vector
// each one was taken through.
TEST(virtual_machine, type1_vector_prom_keeps_every_input_apart) {
    virtual_machine vm{1};
    irq_line card_irq{"card IRQ"};
    wire_station_lines(vm, card_irq); // the controller's INT reaches the processor
    vm.install();
    seen = handler_log{};
    seen.machine = &vm;
    // Type 1's command port. The end of interrupt matters here: with IR0 still in service, none of
    // the later inputs would get through.
    seen.eoi_port = 0x68;
    // Every input's vector points at the handler; each must arrive through its own vector.
    std::vector<std::uint8_t> taken;
    trace_capture trace;
    vm.trace().enable(trace_device::cpu, trace_category::irq);
    trace.attach(vm.trace());
    // Entries run from 0x140 for vector 0x50 to 0x15C for vector 0x57, four bytes apart.
    for (int ir = 0; ir < 8; ++ir)
        install_vector(static_cast<std::uint16_t>(4 * (0x50 + ir)), hw_handler_address(card_handler));
    for (int ir = 0; ir < 8; ++ir) {
        // The inputs are not lowered again; each has one rising edge and so gives one interrupt.
        vm.pic()->set_input(ir, true);
        hw_delay_step();
        // Stops the test if an input brought no interrupt or more than one, before the last event
        // is read.
        ASSERT_EQ(trace.events.size(), static_cast<std::size_t>(ir + 1));
        taken.push_back(static_cast<std::uint8_t>(trace.events.back().address));
    }
    // Inputs 3 and 5 change places: IR5 arrives as 0x53 and IR3 as 0x55. That is how the card on
    // IR5 reaches the same vector as on type 0, while the other inputs keep base plus number.
    EXPECT_EQ(taken, (std::vector<std::uint8_t>{0x50, 0x51, 0x52, 0x55, 0x54, 0x53, 0x56, 0x57}));
}

struct cost_case {
    const char* name;
    // A plain function pointer, so each row's lambda makes its one call without capturing.
    void (*primitive)();
    vtime cost;
};
void PrintTo(const cost_case& row, std::ostream* os) { *os << row.name; }

class primitive_costs : public ::testing::TestWithParam<cost_case> {};

// No line is wired or raised, so no interrupt cost can mix into the difference.
TEST_P(primitive_costs, each_primitive_advances_the_clock_by_its_cost) {
    virtual_machine vm{0};
    vm.install();
    const vtime before = vm.clock().now();
    GetParam().primitive();
    EXPECT_EQ(vm.clock().now() - before, GetParam().cost);
}

// The port_out row writes to a port with no device mapped in this test: the cost belongs to the
// access, whether or not something answers.
INSTANTIATE_TEST_SUITE_P(
    costs, primitive_costs,
    ::testing::Values(cost_case{"port_in", [] { (void)hw_port_in(0x60); }, timing::PORT_ACCESS},
                      cost_case{"port_out", [] { hw_port_out(0x300, 1); }, timing::PORT_ACCESS},
                      cost_case{"memory_read", [] { (void)hw_memory_read(0x40, 1); }, timing::MEMORY_ACCESS},
                      cost_case{"memory_write", [] { hw_memory_write(0x2000, 0, 1); }, timing::MEMORY_ACCESS},
                      cost_case{"delay_step", [] { hw_delay_step(); }, timing::DELAY_STEP}),
    [](const auto& row) { return std::string(row.param.name); });

// A device that reports when the access reached it.
class probe_device final : public io_device {
public:
    explicit probe_device(virtual_machine& m) : vm(m) {}
    std::uint8_t io_read(std::uint16_t) override {
        read_at = vm.clock().now();
        // Copies the handler count at the moment of the read, which tells whether the handler ran
        // before or after it.
        runs_at_read = seen.runs;
        return value;
    }
    void io_write(std::uint16_t, std::uint8_t v) override { value = v; }

    virtual_machine& vm;
    std::uint8_t value = 0;
    vtime read_at = 0;
    // -1 means never read, as distinct from 0, read before any handler ran.
    int runs_at_read = -1;
};

// Puts two events and an interrupt at the very instant one port read falls due, and lets the probe
// report the order.
TEST(virtual_machine, clock_then_due_events_then_interrupt_then_access) {
    virtual_machine vm{0};
    irq_line card_irq{"card IRQ"};
    wire_station_lines(vm, card_irq);
    vm.install();
    seen = handler_log{};
    seen.machine = &vm;
    probe_device probe(vm);
    ASSERT_TRUE(vm.bus().map(0x300, probe));
    install_vector(CARD_VECTOR_OFFSET, hw_handler_address(card_handler));

    // The instant at which the read's own cost has been paid. It is computed after the vector
    // writes, since those advance the clock.
    const vtime due = vm.clock().now() + timing::PORT_ACCESS;
    vm.clock().at(due, [&] { probe.value = 0x77; });
    // The line rises inside a due event, so the interrupt can be taken at this boundary only if
    // events run before the check for it.
    vm.clock().at(due, [&] { card_irq.set(true); });
    EXPECT_EQ(in(0x300), 0x77) << "an event due at the end of the access's cost runs before the access";
    EXPECT_EQ(probe.runs_at_read, 1) << "the interrupt taken at that boundary runs before the access";
    // The sum in order: the read's cost up to due, the entry, the handler's one port write, the
    // return. The read's own cost is not charged a second time.
    EXPECT_EQ(probe.read_at, due + timing::INTERRUPT_ENTRY + timing::PORT_ACCESS + timing::INTERRUPT_RETURN)
        << "the access comes after the handler (its end of interrupt) and the return";
}

TEST(virtual_machine, halt_calls_its_hook) {
    virtual_machine vm{0};
    vm.install();
    int halts = 0;
    vm.set_halt_hook([&halts](virtual_machine& m) {
        ++halts;
        // The machine already counts as halted when its hook is called.
        EXPECT_TRUE(m.halted());
        // A hook that returned would leave the processor idling inside hw_halt, so the test leaves
        // by exception.
        throw crashed{};
    });
    EXPECT_THROW(hw_halt(), crashed);
    EXPECT_EQ(halts, 1);
}

TEST(virtual_machine, halt_without_returning_keeps_virtual_time_going) {
    virtual_machine vm{0};
    vm.install();
    int turns = 0;
    // The hook returns: the processor idles, and events keep running at HALT_STEP turns.
    vm.set_halt_hook([](virtual_machine&) {});
    timer step;
    // Arms itself again from inside its own event, and is captured by reference so that it can
    // name itself. The fifth turn throws, the only way out of the halt.
    std::function<void()> tick = [&] {
        if (++turns == 5)
            throw crashed{};
        vm.clock().arm(step, vm.clock().now() + timing::HALT_STEP, tick);
    };
    // An absolute instant: the clock still stands at 0 after installation.
    vm.clock().arm(step, timing::HALT_STEP, tick);
    EXPECT_THROW(hw_halt(), crashed);
    // Turns at 1 to 5 times HALT_STEP: the clock stops exactly at the event that threw and does
    // not run past it.
    EXPECT_EQ(vm.clock().now(), 5 * timing::HALT_STEP);
}

TEST(virtual_machine, uninstalls_itself) {
    {
        // The inner scope ends the machine's life, and its destructor must clear the installed
        // pointer so that later primitives do not reach a dead object.
        virtual_machine vm{0};
        vm.install();
        EXPECT_EQ(hw_installed(), &vm);
    }
    EXPECT_EQ(hw_installed(), nullptr);
}

} // namespace
