#include "sim/io_bus.h"

namespace sim {

io_bus::io_bus(tracer& t) : trace(t), nothing(t), ports(std::make_unique<std::array<io_device*, 65536>>()) {
    ports->fill(&nothing);
}

bool io_bus::map(std::uint16_t first, std::uint16_t last, io_device& device) {
    if (last < first)
        return false;
    for (unsigned p = first; p <= last; ++p) {
        io_device* owner = (*ports)[p];
        if (owner != &nothing && owner != &device)
            return false;
    }
    for (unsigned p = first; p <= last; ++p)
        (*ports)[p] = &device;
    return true;
}

void io_bus::unmap(std::uint16_t first, std::uint16_t last) {
    for (unsigned p = first; p <= last; ++p)
        (*ports)[p] = &nothing;
}

io_device* io_bus::device_at(std::uint16_t port) const {
    io_device* d = (*ports)[port];
    return d == &nothing ? nullptr : d;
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
