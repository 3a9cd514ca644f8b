/*
 * Forwards each hardware primitive to the one installed hw_machine, and keeps the table that turns
 * handler functions into code addresses and back. The first hw_handler_address call for a function
 * registers it, and hw_enter_handler later maps the address held in a vector entry back to that
 * function. Entries are never removed, so an address stays good when the machine is exchanged.
 */
#include "platform/hardware.h"

#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"

namespace {

hw_machine* installed = nullptr;

// Handlers get code addresses in registration order, 16 bytes apart, so that
// a vector entry names exactly one of them.
constexpr int MAX_HANDLERS = 8;
constexpr std::uint16_t FIRST_HANDLER_OFFSET = 0x0100;
constexpr std::uint16_t HANDLER_SPACING = 0x0010;
void (*handlers[MAX_HANDLERS])() = {};
int handler_count = 0;

hw_machine& machine() {
    if (installed == nullptr) {
        std::fputs("this program runs on the virtual test bench: no virtual machine is attached"
                   " (start it with testbench)\n",
                   stderr);
        // _Exit runs no static destructors or atexit handlers; stderr is unbuffered, so the
        // message is already out.
        std::_Exit(2);
    }
    return *installed;
}

// 0040:0001 gives 0x00401; the mask wraps at one megabyte, so FFFF:0010 gives 0.
std::uint32_t linear_address(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFFu;
}

} // namespace

// Only the pointer is kept: the caller owns m and must keep it alive while installed.
void hw_install(hw_machine* m) { installed = m; }
hw_machine* hw_installed() { return installed; }

std::uint8_t hw_port_in(std::uint16_t port) { return machine().port_in(port); }
void hw_port_out(std::uint16_t port, std::uint8_t value) { machine().port_out(port, value); }

std::uint8_t hw_memory_read(std::uint16_t segment, std::uint16_t offset) {
    return machine().memory_read(linear_address(segment, offset));
}

void hw_memory_write(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    machine().memory_write(linear_address(segment, offset), value);
}

void hw_delay_step() { machine().delay_step(); }
void hw_delay_passes(volatile std::int16_t* counter) { machine().delay_passes(counter); }

void hw_halt() {
    machine().halt();
    std::abort(); // a machine's halt never returns
}

// Asking again for a registered handler returns its first address; the third one registered gets
// offset 0x0120.
far_address hw_handler_address(void (*handler)()) {
    for (int i = 0; i < handler_count; ++i) {
        if (handlers[i] == handler)
            return {static_cast<std::uint16_t>(FIRST_HANDLER_OFFSET + i * HANDLER_SPACING), HW_CODE_SEGMENT};
    }
    if (handler_count == MAX_HANDLERS) {
        std::fputs("platform: too many interrupt handlers\n", stderr);
        std::abort();
    }
    handlers[handler_count] = handler;
    int i = handler_count++;
    return {static_cast<std::uint16_t>(FIRST_HANDLER_OFFSET + i * HANDLER_SPACING), HW_CODE_SEGMENT};
}

bool hw_enter_handler(far_address entry) {
    if (entry.segment != HW_CODE_SEGMENT || entry.offset < FIRST_HANDLER_OFFSET)
        return false;
    // Cannot go negative after the check above. Offset 0x0120 gives index 2, while 0x0128 falls
    // between two handlers and is refused.
    unsigned delta = static_cast<unsigned>(entry.offset - FIRST_HANDLER_OFFSET);
    if (delta % HANDLER_SPACING != 0)
        return false;
    unsigned index = delta / HANDLER_SPACING;
    if (index >= static_cast<unsigned>(handler_count))
        return false;
    handlers[index]();
    return true;
}
