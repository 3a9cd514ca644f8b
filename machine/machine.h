#pragma once
// Machine identification and the card interrupt: the machine-type byte at
// 0040:0001, the 8259A-type interrupt controller's ports and the card line's
// mask bit, the vector table entry of the card interrupt.
#include <cstdint>

inline constexpr std::uint16_t MACHINE_TYPE_SEGMENT = 0x0040;
inline constexpr std::uint16_t MACHINE_TYPE_OFFSET = 0x0001;
inline constexpr std::int16_t CARD_VECTOR = 0x53;
inline constexpr std::uint8_t PIC_EOI = 0x20; // non-specific end of interrupt

// The machine-type byte: two models whose controller we drive, one that
// we know and cannot drive; every other value is unknown.
inline constexpr std::uint16_t MACHINE_TYPE_0 = 0;
inline constexpr std::uint16_t MACHINE_TYPE_1 = 1;
inline constexpr std::uint16_t MACHINE_TYPE_Q9 = 2;

// Interrupt controller ports and the card line's mask bit (set = masked).
inline constexpr std::uint16_t PIC0_COMMAND_PORT = 0x00;
inline constexpr std::uint16_t PIC0_MASK_PORT = 0x02;
inline constexpr std::uint16_t PIC0_CARD_IRQ_BIT = 0x08;
inline constexpr std::uint16_t PIC1_COMMAND_PORT = 0x68;
inline constexpr std::uint16_t PIC1_MASK_PORT = 0x6A;
inline constexpr std::uint16_t PIC1_CARD_IRQ_BIT = 0x20;

extern std::uint16_t machine_type;
extern std::uint16_t pic_command_port;
extern std::uint16_t pic_mask_port;
extern std::uint16_t card_irq_bit;
// Set by the card interrupt handler with one store; re-read from memory by the check.
extern volatile std::int16_t interrupt_seen;

void machine_setup();
void card_irq_toggle();
void set_vector(void (*handler)(), std::int16_t vector);
