/*
 * Points one entry of the processor's interrupt vector table at a handler, storing its far address
 * byte by byte through the hardware layer.
 */
#include "machine/machine.h"

#include "platform/hardware.h"

namespace {
constexpr std::uint16_t VECTOR_TABLE_SEGMENT = 0x0000;
constexpr std::uint16_t VECTOR_ENTRY_BYTES = 4;

std::uint8_t low_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t high_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
} // namespace

// Not guarded against the interrupt: the only caller installs the card's
// vector while the card line is masked.
void set_vector(void (*handler)(), std::int16_t vector) {
    far_address code = hw_handler_address(handler);
    // Vector 0x53 gives entry 0x14C; keeping only the low 8 bits holds every entry inside the
    // 1024-byte table.
    auto entry = static_cast<std::uint16_t>((static_cast<std::uint16_t>(vector) & 0xFF) * VECTOR_ENTRY_BYTES);

    // The processor reads the offset word before the segment word, each low byte first.
    hw_memory_write(VECTOR_TABLE_SEGMENT, entry, low_byte(code.offset));
    hw_memory_write(VECTOR_TABLE_SEGMENT, static_cast<std::uint16_t>(entry + 1), high_byte(code.offset));
    hw_memory_write(VECTOR_TABLE_SEGMENT, static_cast<std::uint16_t>(entry + 2), low_byte(code.segment));
    hw_memory_write(VECTOR_TABLE_SEGMENT, static_cast<std::uint16_t>(entry + 3), high_byte(code.segment));
}
