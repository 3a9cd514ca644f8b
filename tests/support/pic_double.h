#pragma once
// The interrupt controller for tests: one mask register, one command port
// and the card's request line. A raised line is delivered as CARD vector
// 0x53 as soon as its mask bit is clear; end-of-interrupt commands are counted.
// Not modelled: priorities, the in-service register, other lines.
#include <cstdint>

#include "platform/scripted_machine.h"

class pic_double : public scripted_device {
public:
    pic_double(scripted_machine& m, std::uint16_t command, std::uint16_t mask_at, std::uint8_t bit)
        : machine(m), command_port(command), mask_port(mask_at), card_bit(bit) {}

    std::uint8_t mask = 0x00;
    int end_of_interrupts = 0;

    // The card requests an interrupt (a rising edge on its line).
    void raise_card_line() {
        requested = true;
        update_irq();
    }

    bool port_in(std::uint16_t port, std::uint8_t& value) override {
        if (port != mask_port)
            return false;
        value = mask;
        return true;
    }
    bool port_out(std::uint16_t port, std::uint8_t value) override {
        if (port == mask_port) {
            mask = value;
            update_irq();
            return true;
        }
        if (port == command_port) {
            if (value == 0x20)
                ++end_of_interrupts;
            return true;
        }
        return false;
    }

private:
    void update_irq() {
        if (requested && (mask & card_bit) == 0) {
            requested = false;
            machine.raise_interrupt(0x53);
        }
    }

    scripted_machine& machine;
    std::uint16_t command_port;
    std::uint16_t mask_port;
    std::uint8_t card_bit;
    bool requested = false;
};
