/*
 * Keeps the table that says which device answers each port: map and unmap edit its slots, and read
 * and write turn to open_bus when a slot is null.
 */
#include "sim/io_bus.h"

#include <new>

namespace sim {

namespace {
constexpr std::size_t PORT_COUNT = 65536;
}

// calloc's zero bytes are null pointers on every machine this runs on.
io_bus::io_bus(tracer& t)
    : trace(t), nothing(t), ports(static_cast<io_device**>(std::calloc(PORT_COUNT, sizeof(io_device*)))) {
    if (!ports)
        throw std::bad_alloc();
}

bool io_bus::map(std::uint16_t first, std::uint16_t last, io_device& device) {
    if (last < first)
        return false;
    // The whole range is tested before any slot changes, so a refusal leaves nothing half mapped.
    // p is wider than 16 bits because a 16-bit counter would wrap after last = 0xFFFF and never
    // end.
    for (unsigned p = first; p <= last; ++p) {
        io_device* owner = ports[p];
        if (owner != nullptr && owner != &device)
            return false;
    }
    for (unsigned p = first; p <= last; ++p)
        ports[p] = &device;
    return true;
}

// Clears the slots whoever owns them; does nothing when last is below first.
void io_bus::unmap(std::uint16_t first, std::uint16_t last) {
    for (unsigned p = first; p <= last; ++p)
        ports[p] = nullptr;
}

std::uint8_t io_bus::open_bus::io_read(std::uint16_t port) {
    if (trace.on(trace_device::bus, trace_category::unmapped))
        trace.emit(trace_device::bus, trace_kind::bus_unmapped_read, port, OPEN_BUS_VALUE);
    return OPEN_BUS_VALUE;
}

void io_bus::open_bus::io_write(std::uint16_t port, std::uint8_t value) {
    if (trace.on(trace_device::bus, trace_category::unmapped))
        trace.emit(trace_device::bus, trace_kind::bus_unmapped_write, port, value);
}

} // namespace sim
