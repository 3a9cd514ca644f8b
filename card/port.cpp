#include "card/port.h"

#include "platform/hardware.h"

// Loaded again by machine_setup before any card operation; they start with
// the same values so that nothing ever reaches another device's ports.
std::uint16_t card_addr_hi_port = CARD_ADDR_HI_PORT;
std::uint16_t card_doorbell_port = CARD_DOORBELL_PORT;
std::uint16_t card_addr_lo_port = CARD_ADDR_LO_PORT;
std::uint16_t card_data_port = CARD_DATA_PORT;

namespace {
constexpr std::uint8_t DOORBELL_LEAD = 0x00; // first byte of every doorbell message
constexpr std::int16_t STILL_PENDING = 0xFF; // the reply byte the host left there
} // namespace

std::int16_t port_in(std::uint16_t port) {
    return static_cast<std::int16_t>(hw_port_in(port));
}

std::int16_t port_out(std::uint16_t port, std::int16_t value) {
    hw_port_out(port, static_cast<std::uint8_t>(value & 0xFF));
    return value;
}

std::int16_t peek_byte(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::int16_t>(hw_memory_read(segment, offset));
}

std::int16_t card_set_address(std::uint16_t address) {
    port_out(card_addr_hi_port, static_cast<std::int16_t>(address >> 8));
    port_out(card_addr_lo_port, static_cast<std::int16_t>(address & 0xFF));
    return 0;
}

std::int16_t card_wait_ready() {
    for (std::int16_t i = 0; i < CARD_WAIT_LIMIT; ++i) {
        if ((port_in(card_addr_hi_port) & CARD_READY) != 0)
            return 0;
    }
    return 1;
}

std::int16_t card_ring(std::uint16_t block) {
    const std::int16_t message[3] = {
        DOORBELL_LEAD,
        static_cast<std::int16_t>(block >> 8),
        static_cast<std::int16_t>(block & 0xFF),
    };
    // A time-out leaves the bytes already rung delivered; the card is not resynchronised.
    for (std::int16_t byte : message) {
        if (card_wait_ready() != 0)
            return 1;
        port_out(card_doorbell_port, byte);
    }
    return 0;
}

std::int16_t card_await_reply(std::uint16_t reply) {
    card_set_address(reply);
    for (std::int16_t i = 0; i < CARD_WAIT_LIMIT; ++i) {
        if (port_in(card_doorbell_port) != STILL_PENDING)
            return port_in(card_doorbell_port); // the second read is the answer, whatever it holds
    }
    return -1;
}
