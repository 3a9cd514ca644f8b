#pragma once
// A device on a machine's I/O bus: it answers the ports the bus maps to it.
#include <cstdint>

namespace sim {

class io_device {
public:
    virtual ~io_device() = default;
    virtual std::uint8_t io_read(std::uint16_t port) = 0;
    virtual void io_write(std::uint16_t port, std::uint8_t value) = 0;
};

} // namespace sim
