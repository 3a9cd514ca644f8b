#pragma once
// The host's I/O port space: 65536 byte-wide ports, each answered by at most
// one device. A port that no device answers is an open bus: it reads 0xFF and
// a write to it goes nowhere; the trace says so (bus, unmapped).
//
// The port table is flat, so an access is one indexed load and one call. An
// empty slot is an open port: the table starts as calloc's zero pages and
// costs nothing until a device is mapped into it.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "sim/io_device.h"
#include "sim/trace.h"

namespace sim {

inline constexpr std::uint8_t OPEN_BUS_VALUE = 0xFF;

class io_bus {
public:
    explicit io_bus(tracer& trace);

    // Maps ports first..last (both included) to device. Returns false and maps
    // nothing if any of them already belongs to another device: two devices
    // on one port are a wiring fault of the machine model.
    bool map(std::uint16_t first, std::uint16_t last, io_device& device);
    bool map(std::uint16_t port, io_device& device) { return map(port, port, device); }
    void unmap(std::uint16_t first, std::uint16_t last);

    // The device at port, or nullptr for an open port.
    io_device* device_at(std::uint16_t port) const { return ports[port]; }

    std::uint8_t read(std::uint16_t port) {
        io_device* d = ports[port];
        std::uint8_t value = d ? d->io_read(port) : nothing.io_read(port);
        if (trace.on(trace_device::bus, trace_category::access))
            trace.emit(trace_device::bus, trace_kind::port_in, port, value);
        return value;
    }
    // As read, from a port whose device the caller has found at it
    // (device_at), called as its own type: a direct call, that a device of
    // a final type can have inlined.
    template <class Device> std::uint8_t read_from(Device& d, std::uint16_t port) {
        const std::uint8_t value = d.io_read(port);
        if (trace.on(trace_device::bus, trace_category::access))
            trace.emit(trace_device::bus, trace_kind::port_in, port, value);
        return value;
    }
    // As write, to a device found at port and called as its own type.
    template <class Device> void write_to(Device& d, std::uint16_t port, std::uint8_t value) {
        if (trace.on(trace_device::bus, trace_category::access))
            trace.emit(trace_device::bus, trace_kind::port_out, port, value);
        d.io_write(port, value);
    }
    void write(std::uint16_t port, std::uint8_t value) {
        if (trace.on(trace_device::bus, trace_category::access))
            trace.emit(trace_device::bus, trace_kind::port_out, port, value);
        if (io_device* d = ports[port])
            d->io_write(port, value);
        else
            nothing.io_write(port, value);
    }

private:
    // Answers every port that nothing else answers.
    class open_bus final : public io_device {
    public:
        explicit open_bus(tracer& t) : trace(t) {}
        std::uint8_t io_read(std::uint16_t port) override;
        void io_write(std::uint16_t port, std::uint8_t value) override;

    private:
        tracer& trace;
    };

    struct release {
        void operator()(io_device** p) const { std::free(p); }
    };

    tracer& trace;
    open_bus nothing;
    std::unique_ptr<io_device*[], release> ports; // 65536 slots, nullptr for an open port
};

} // namespace sim
