#pragma once
// The hardware primitives of a 16-bit real-mode host: the only way the system
// code reaches ports, memory, the passage of time and the halt. Each call is
// exactly one access of the kind its name says.
//
// Behind these sits the machine installed in this process (platform/machine.h):
// a scripted machine in tests, the virtual machine of the test bench in the
// station programs. With no machine installed every primitive says so on
// standard error and ends the process with status 2; no real port is touched.
#include <cstdint>

// A real-mode code address as a vector table entry holds it.
struct far_address {
    std::uint16_t offset;
    std::uint16_t segment;
};

std::uint8_t hw_port_in(std::uint16_t port);
void hw_port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t hw_memory_read(std::uint16_t segment, std::uint16_t offset);
void hw_memory_write(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

// One step of a counted busy-wait loop: the time one pass of the loop takes.
void hw_delay_step();
// Passes of a counted busy-wait loop that counts *counter down to 0 (call it
// with a counter above 0): each pass a delay step of time and the counter one
// less. The machine makes at least one pass; it may make several at once
// where nothing can happen between them (no event falls due, no interrupt is
// taken), so that every pass still falls at its own instant and an interrupt
// finds the counter as the passes before it left it.
void hw_delay_passes(volatile std::int16_t* counter);

// Stops the processor for good: the end of a program that never exits.
[[noreturn]] void hw_halt();

// The code address of an interrupt handler, as it goes into the vector table.
// The handler is an ordinary function; the machine saves and restores the
// interrupted context around it and returns from the interrupt after it.
far_address hw_handler_address(void (*handler)());
