/*
 * Backs the machine's megabyte with one zeroed allocation and converts interrupt vectors between
 * far addresses and their four table bytes.
 */
#include "sim/host_memory.h"

#include <cstring>
#include <new>

namespace sim {

host_memory::host_memory() : bytes(static_cast<std::uint8_t*>(std::calloc(HOST_MEMORY_SIZE, 1))) {
    // calloc reports failure by returning null, not by throwing.
    if (!bytes)
        throw std::bad_alloc();
}

far_address host_memory::vector(std::uint8_t n) const {
    // Vector 0x21 starts at 0x84: offset in 0x84-0x85, segment in 0x86-0x87.
    const std::uint32_t entry = HOST_VECTOR_TABLE + 4u * n;
    return far_address{
        static_cast<std::uint16_t>(read(entry) | read(entry + 1) << 8),
        static_cast<std::uint16_t>(read(entry + 2) | read(entry + 3) << 8),
    };
}

void host_memory::set_vector(std::uint8_t n, far_address entry) {
    const std::uint32_t at = HOST_VECTOR_TABLE + 4u * n;
    write(at, static_cast<std::uint8_t>(entry.offset & 0xFF));
    write(at + 1, static_cast<std::uint8_t>(entry.offset >> 8));
    write(at + 2, static_cast<std::uint8_t>(entry.segment & 0xFF));
    write(at + 3, static_cast<std::uint8_t>(entry.segment >> 8));
}

// Also wipes the vector table and machine-type byte.
void host_memory::clear() {
    std::memset(bytes.get(), 0, HOST_MEMORY_SIZE);
}

} // namespace sim
