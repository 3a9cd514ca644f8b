#pragma once
// The smallest card a scripted machine needs for checking what the host puts
// into buffer memory: the 4 KB buffer and its address register behind ports
// 0x120 to 0x126, a status byte, and the doorbell bytes kept in order.
// Not modelled: the card's processor. Nothing answers a command; a test puts
// answers into the buffer itself, or scripts port reads on the machine (a
// script comes before any device).
//
//   0x120 read: `status` (ready, 0x80, unless changed); write: address high byte
//   0x122 read: buffer[address], which stays; write: one doorbell byte, kept in `doorbell`
//   0x124 write: address low byte
//   0x126 read/write: buffer[address], then the address advances (wrapping at 0xFFF)
#include <array>
#include <cstdint>
#include <vector>

#include "platform/scripted_machine.h"

class card_buffer_stub : public scripted_device {
public:
    static constexpr std::uint16_t BUFFER_BYTES = 0x1000;

    std::array<std::uint8_t, BUFFER_BYTES> buffer{};
    std::uint16_t address = 0;
    std::uint8_t status = 0x80;
    std::vector<std::uint8_t> doorbell;

    // n bytes of the buffer from address a.
    std::vector<std::uint8_t> bytes(std::uint16_t a, std::size_t n) const;
    void put(std::uint16_t a, const std::vector<std::uint8_t>& values);

    bool port_in(std::uint16_t port, std::uint8_t& value) override;
    bool port_out(std::uint16_t port, std::uint8_t value) override;
};
