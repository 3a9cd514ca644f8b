#pragma once
// The machine behind the hardware primitives, installed once per process.
// The scripted machine of the tests and the virtual machine of the bench both
// implement it. A machine takes interrupts itself, at the start of a primitive
// (an instruction boundary), through hw_enter_handler.
#include <cstdint>

#include "platform/hardware.h"

class hw_machine {
public:
    virtual ~hw_machine() = default;
    virtual std::uint8_t port_in(std::uint16_t port) = 0;
    virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
    // linear = segment * 16 + offset, within the first megabyte
    virtual std::uint8_t memory_read(std::uint32_t linear) = 0;
    virtual void memory_write(std::uint32_t linear, std::uint8_t value) = 0;
    virtual void delay_step() = 0;
    // hw_delay_passes: one pass of the loop, unless the machine can make more
    // at once with nothing to tell them from passes made one by one.
    virtual void delay_passes(volatile std::int16_t* counter) {
        delay_step();
        *counter = static_cast<std::int16_t>(*counter - 1);
    }
    [[noreturn]] virtual void halt() = 0;
};

// Installs m for the primitives of this process; nullptr removes it.
void hw_install(hw_machine* m);
hw_machine* hw_installed();

// The code segment that the program's handlers live in.
inline constexpr std::uint16_t HW_CODE_SEGMENT = 0x1000;

// Runs the handler found at code address entry, as the processor does after
// fetching a vector. Returns false when no handler lives there (the vector
// points into nowhere); the caller decides what that does to the machine.
bool hw_enter_handler(far_address entry);
