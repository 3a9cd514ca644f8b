/*
 * Exercises the simulated machine through the same hw_ functions that a program under test calls.
 * A port read is answered by a script, then by an attached device, then by the open bus. Memory
 * accesses, delays and interrupts go through the machine as well, and an interrupt waits for the
 * next such call before its handler runs. The last test dirties all of this state and checks that
 * a reset clears it while the machine stays installed.
 */
#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/machine.h"
#include "platform/scripted_machine.h"

namespace {

// Answers port 0x60 only. Returning false declines the access and lets the machine fall through to
// the open bus.
class answering_device : public scripted_device {
public:
    bool port_in(std::uint16_t port, std::uint8_t& value) override {
        if (port != 0x60)
            return false;
        value = 0x42;
        return true;
    }
    bool port_out(std::uint16_t port, std::uint8_t value) override {
        if (port != 0x60)
            return false;
        last = value;
        return true;
    }
    std::uint8_t last = 0;
};

class scripted_machine_test : public ::testing::Test {
protected:
    // The hw_ functions reach the installed machine, so this has to come before any of them is
    // called.
    void SetUp() override { machine.install(); }
    scripted_machine machine;
};

TEST_F(scripted_machine_test, a_script_comes_before_a_device_which_comes_before_the_open_bus) {
    answering_device device;
    machine.attach(device);
    // A script of one byte: the first read uses it up, and the second falls through to the device.
    machine.script_in(0x60, {0x01});
    EXPECT_EQ(hw_port_in(0x60), 0x01) << "scripted";
    EXPECT_EQ(hw_port_in(0x60), 0x42) << "device";
    EXPECT_EQ(hw_port_in(0x61), 0xFF) << "open bus";
    hw_port_out(0x60, 0x99);
    EXPECT_EQ(device.last, 0x99);
    // Three reads and one write, each logged whoever answered it.
    EXPECT_EQ(machine.log().size(), 4u);
}

TEST_F(scripted_machine_test, memory_address_is_segment_times_16_plus_offset_within_a_megabyte) {
    // 0x0040 * 16 + 1 is 0x401, the same byte that 0000:0401 names.
    hw_memory_write(0x0040, 0x0001, 0xFC);
    EXPECT_EQ(machine.memory(0x0000, 0x0401), 0xFC);
    hw_memory_write(0xFFFF, 0x0010, 0x5A); // 0x100000 wraps to 0
    EXPECT_EQ(machine.memory(0x0000, 0x0000), 0x5A);
}

TEST_F(scripted_machine_test, halt_and_a_runaway_loop_end_the_program_under_test) {
    EXPECT_THROW(hw_halt(), hw_halted);
    EXPECT_EQ(machine.log().back().kind, hw_access_kind::halt);
    // The first two reads use up the limit and the third throws, which is how a loop without an
    // end is stopped.
    machine.set_access_limit(2); // port and memory accesses, not counting the halt
    hw_port_in(0x120);
    hw_port_in(0x120);
    EXPECT_THROW(hw_port_in(0x120), hw_access_limit);
}

// The handler is a plain function without arguments, so it can report only through a global. Each
// test clears the flag before it raises the interrupt.
bool handler_ran = false;
void handler() { handler_ran = true; }

TEST_F(scripted_machine_test, a_raised_interrupt_runs_the_vectored_handler_at_the_next_primitive) {
    const far_address entry = hw_handler_address(handler);
    constexpr std::uint16_t VECTOR = 0x53;
    // The vector is four bytes at 0x53 * 4 = 0x14C: offset low, offset high, segment low, segment
    // high. It must be complete before the interrupt is raised.
    machine.memory(0, VECTOR * 4 + 0) = static_cast<std::uint8_t>(entry.offset & 0xFF);
    machine.memory(0, VECTOR * 4 + 1) = static_cast<std::uint8_t>(entry.offset >> 8);
    machine.memory(0, VECTOR * 4 + 2) = static_cast<std::uint8_t>(entry.segment & 0xFF);
    machine.memory(0, VECTOR * 4 + 3) = static_cast<std::uint8_t>(entry.segment >> 8);
    handler_ran = false;
    machine.raise_interrupt(VECTOR);
    EXPECT_FALSE(handler_ran) << "nothing runs between primitives";
    // Raising only records the request; this delay step is the primitive at which the handler
    // runs.
    hw_delay_step();
    EXPECT_TRUE(handler_ran);
    EXPECT_EQ(machine.interrupts_taken(), 1u);
    const far_address again = hw_handler_address(handler);
    EXPECT_EQ(again.offset, entry.offset) << "one address per handler";
    EXPECT_EQ(again.segment, entry.segment);
}

struct access_limit_in_handler {};
// Leaves by a throw, so the machine never sees the handler return. The exception has its own type
// so that the test cannot mistake it for another one.
void handler_that_runs_away() {
    hw_port_out(0x00, 0x20);
    throw access_limit_in_handler{};
}

// Whatever the last program left, a reset machine behaves as a new one.
TEST_F(scripted_machine_test, a_reset_machine_is_as_new) {
    answering_device device;
    machine.attach(device);
    machine.script_in(0x61, {0x01, 0x02});
    machine.set_default_in(0x00);
    machine.set_log_delays(true);
    hw_memory_write(0x0040, 0x0001, 0xFC);
    hw_delay_step();
    // A program that ends by a throw from inside its interrupt handler.
    const far_address entry = hw_handler_address(handler_that_runs_away);
    machine.memory(0, 0x53 * 4 + 0) = static_cast<std::uint8_t>(entry.offset & 0xFF);
    machine.memory(0, 0x53 * 4 + 1) = static_cast<std::uint8_t>(entry.offset >> 8);
    machine.memory(0, 0x53 * 4 + 2) = static_cast<std::uint8_t>(entry.segment & 0xFF);
    machine.memory(0, 0x53 * 4 + 3) = static_cast<std::uint8_t>(entry.segment >> 8);
    machine.raise_interrupt(0x53);
    // Raised twice so that a request can still be waiting when the first handler throws; the reset
    // must discard it.
    machine.raise_interrupt(0x53);
    // The pending interrupt is served before the read completes, so the handler's exception comes
    // out of an ordinary port read.
    EXPECT_THROW(hw_port_in(0x60), access_limit_in_handler);
    machine.set_access_limit(3);

    machine.reset();
    EXPECT_EQ(hw_installed(), &machine) << "the reset machine is no longer installed";
    EXPECT_TRUE(machine.log().empty());
    EXPECT_EQ(machine.delay_steps(), 0u);
    EXPECT_EQ(machine.interrupts_taken(), 0u);
    EXPECT_EQ(hw_memory_read(0x0040, 0x0001), 0x00) << "host memory kept a byte";
    EXPECT_EQ(hw_port_in(0x61), 0xFF) << "a script or the old open-bus byte answered";
    EXPECT_EQ(hw_port_in(0x60), 0xFF) << "a device stayed attached";
    hw_delay_step();
    // The memory read and the two port reads make three entries. The delay step adds none, since
    // the reset turned delay logging off again.
    EXPECT_EQ(machine.log().size(), 3u) << "delays are logged again";
    // Ten reads pass the old limit of 3, so any limit left over would throw here.
    for (int i = 0; i < 10; ++i)
        hw_port_in(0x60); // past the old access limit
    EXPECT_EQ(machine.interrupts_taken(), 0u) << "an interrupt raised before the reset was taken after it";

    // An interrupt raised now is taken, though the last program left its handler by a throw.
    handler_ran = false;
    const far_address plain = hw_handler_address(handler);
    // The vector is written afresh: the reset cleared memory, and the old one led to the throwing
    // handler.
    machine.memory(0, 0x53 * 4 + 0) = static_cast<std::uint8_t>(plain.offset & 0xFF);
    machine.memory(0, 0x53 * 4 + 1) = static_cast<std::uint8_t>(plain.offset >> 8);
    machine.memory(0, 0x53 * 4 + 2) = static_cast<std::uint8_t>(plain.segment & 0xFF);
    machine.memory(0, 0x53 * 4 + 3) = static_cast<std::uint8_t>(plain.segment >> 8);
    machine.raise_interrupt(0x53);
    hw_delay_step();
    EXPECT_TRUE(handler_ran) << "the machine still thinks a handler is running";
}

} // namespace
