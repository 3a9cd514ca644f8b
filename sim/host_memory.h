#pragma once
// One megabyte of real-mode host memory, linear addresses 0x00000-0xFFFFF,
// all zero at power-on except what the machine's start-up puts there.
//
//   0000:0000  HOST_VECTOR_TABLE   256 entries of 4 bytes: the handler's
//                                  offset, then its segment, low bytes first
//   0040:0001  HOST_MACHINE_TYPE   the machine-type byte (linear 0x00401)
//
// Not modelled: ROM and memory-mapped devices (every byte is RAM), the A20
// line (an address beyond 1 MB wraps to the bottom, as on an 8086).
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/hardware.h"

namespace sim {

inline constexpr std::uint32_t HOST_MEMORY_SIZE = 0x100000;
inline constexpr std::uint32_t HOST_ADDRESS_MASK = HOST_MEMORY_SIZE - 1;
inline constexpr std::uint32_t HOST_VECTOR_TABLE = 0x00000;
inline constexpr std::uint32_t HOST_MACHINE_TYPE = 0x00401;

class host_memory {
public:
    host_memory();

    static std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
        return ((static_cast<std::uint32_t>(segment) << 4) + offset) & HOST_ADDRESS_MASK;
    }

    std::uint8_t read(std::uint32_t address) const { return bytes[address & HOST_ADDRESS_MASK]; }
    void write(std::uint32_t address, std::uint8_t value) { bytes[address & HOST_ADDRESS_MASK] = value; }

    // Vector table entry n as the processor fetches it.
    far_address vector(std::uint8_t n) const;
    void set_vector(std::uint8_t n, far_address entry);

    std::uint8_t machine_type() const { return read(HOST_MACHINE_TYPE); }
    void set_machine_type(std::uint8_t type) { write(HOST_MACHINE_TYPE, type); }

    void clear(); // every byte back to 0

private:
    // calloc'ed: the kernel's zero pages stand in for the megabyte until it is
    // written, so a machine does not pay for memory its program never touches.
    struct release {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], release> bytes;
};

} // namespace sim
