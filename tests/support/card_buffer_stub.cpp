/*
 * Emulates the card's buffer window: port writes set a 12-bit address, and data accesses go
 * through it and move it on. Tests can reach the same bytes through bytes and put, which leave the
 * address register alone.
 */
#include "tests/support/card_buffer_stub.h"

namespace {
constexpr std::uint16_t ADDR_HI = 0x120;
constexpr std::uint16_t DOORBELL = 0x122;
constexpr std::uint16_t ADDR_LO = 0x124;
constexpr std::uint16_t DATA = 0x126;
constexpr std::uint16_t ADDRESS_MASK = 0x0FFF;
} // namespace

std::vector<std::uint8_t> card_buffer_stub::bytes(std::uint16_t a, std::size_t n) const {
    std::vector<std::uint8_t> out;
    // Wraps like the data port: two bytes from 0xFFF are those at 0xFFF and 0x000.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(buffer[(a + i) & ADDRESS_MASK]);
    return out;
}

void card_buffer_stub::put(std::uint16_t a, const std::vector<std::uint8_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        buffer[(a + i) & ADDRESS_MASK] = values[i];
}

bool card_buffer_stub::port_in(std::uint16_t port, std::uint8_t& value) {
    switch (port) {
    case ADDR_HI: value = status; return true;
    case DOORBELL: value = buffer[address]; return true;
    case DATA:
        value = buffer[address];
        address = static_cast<std::uint16_t>((address + 1) & ADDRESS_MASK);
        return true;
    // False tells the caller that this device did not handle the port; `value` is left as it was.
    default: return false;
    }
}

bool card_buffer_stub::port_out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    // Replaces the high part and keeps the low byte: with address 0x034, writing 0x12 gives
    // 0x1234, masked to 0x234.
    case ADDR_HI: address = static_cast<std::uint16_t>(((value << 8) | (address & 0xFF)) & ADDRESS_MASK); return true;
    case ADDR_LO: address = static_cast<std::uint16_t>((address & 0xF00) | value); return true;
    case DOORBELL: doorbell.push_back(value); return true;
    case DATA:
        buffer[address] = value;
        address = static_cast<std::uint16_t>((address + 1) & ADDRESS_MASK);
        return true;
    default: return false;
    }
}
