#pragma once
// The few Z80-SIO register values the link uses. The control port reaches
// every register: a byte to WR0 whose bits 0 to 2 name a register points the
// next control access at it, after which the pointer returns to 0.
#include <cstdint>

inline constexpr std::uint8_t SIO_WR0_CHANNEL_RESET = 0x18; // command 3, pointer 0
inline constexpr std::uint8_t SIO_POINTER_1 = 0x01;
inline constexpr std::uint8_t SIO_POINTER_3 = 0x03;
inline constexpr std::uint8_t SIO_POINTER_4 = 0x04;
inline constexpr std::uint8_t SIO_POINTER_5 = 0x05;

// x16 clock, 1.5 stop bits, no parity.
inline constexpr std::uint8_t SIO_WR4_ASYNC_X16 = 0x48;
// DTR, 8 bits out, transmitter on, RTS; no break, no CRC.
inline constexpr std::uint8_t SIO_WR5_TX_8_BITS_ON = 0xEA;
// 8 bits in, auto enables off (no wait for CTS or DCD), receiver on.
inline constexpr std::uint8_t SIO_WR3_RX_8_BITS_ON = 0xC1;
// No interrupts from the channel, no wait/ready.
inline constexpr std::uint8_t SIO_WR1_NO_INTERRUPTS = 0x00;

inline constexpr std::uint8_t SIO_RR0_RX_CHARACTER_AVAILABLE = 0x01;
inline constexpr std::uint8_t SIO_RR1_ALL_SENT = 0x01;

inline constexpr std::uint8_t LINK_END_OF_TEXT = 0x00;
