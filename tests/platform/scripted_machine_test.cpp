#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/machine.h"
#include "platform/scripted_machine.h"

namespace {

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
    void SetUp() override { machine.install(); }
    scripted_machine machine;
};

TEST_F(scripted_machine_test, a_script_comes_before_a_device_which_comes_before_the_open_bus) {
    answering_device device;
    machine.attach(device);
    machine.script_in(0x60, {0x01});
    EXPECT_EQ(hw_port_in(0x60), 0x01) << "scripted";
    EXPECT_EQ(hw_port_in(0x60), 0x42) << "device";
    EXPECT_EQ(hw_port_in(0x61), 0xFF) << "open bus";
    hw_port_out(0x60, 0x99);
    EXPECT_EQ(device.last, 0x99);
    EXPECT_EQ(machine.log().size(), 4u);
}

TEST_F(scripted_machine_test, memory_address_is_segment_times_16_plus_offset_within_a_megabyte) {
    hw_memory_write(0x0040, 0x0001, 0xFC);
    EXPECT_EQ(machine.memory(0x0000, 0x0401), 0xFC);
    hw_memory_write(0xFFFF, 0x0010, 0x5A); // 0x100000 wraps to 0
    EXPECT_EQ(machine.memory(0x0000, 0x0000), 0x5A);
}

TEST_F(scripted_machine_test, halt_and_a_runaway_loop_end_the_program_under_test) {
    EXPECT_THROW(hw_halt(), hw_halted);
    EXPECT_EQ(machine.log().back().kind, hw_access_kind::halt);
    machine.set_access_limit(2); // port and memory accesses, not counting the halt
    hw_port_in(0x120);
    hw_port_in(0x120);
    EXPECT_THROW(hw_port_in(0x120), hw_access_limit);
}

bool handler_ran = false;
void handler() { handler_ran = true; }

TEST_F(scripted_machine_test, a_raised_interrupt_runs_the_vectored_handler_at_the_next_primitive) {
    const far_address entry = hw_handler_address(handler);
    constexpr std::uint16_t VECTOR = 0x53;
    machine.memory(0, VECTOR * 4 + 0) = static_cast<std::uint8_t>(entry.offset & 0xFF);
    machine.memory(0, VECTOR * 4 + 1) = static_cast<std::uint8_t>(entry.offset >> 8);
    machine.memory(0, VECTOR * 4 + 2) = static_cast<std::uint8_t>(entry.segment & 0xFF);
    machine.memory(0, VECTOR * 4 + 3) = static_cast<std::uint8_t>(entry.segment >> 8);
    handler_ran = false;
    machine.raise_interrupt(VECTOR);
    EXPECT_FALSE(handler_ran) << "nothing runs between primitives";
    hw_delay_step();
    EXPECT_TRUE(handler_ran);
    EXPECT_EQ(machine.interrupts_taken(), 1u);
    const far_address again = hw_handler_address(handler);
    EXPECT_EQ(again.offset, entry.offset) << "one address per handler";
    EXPECT_EQ(again.segment, entry.segment);
}

} // namespace
