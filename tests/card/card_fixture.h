/*
 * Sets up a scripted machine with the card's buffer stub attached before each test, so that card
 * code runs against both. Afterwards the helpers read port traffic from the machine's log and
 * memory contents from the stub.
 */
#pragma once
// A scripted machine with the card's buffer memory behind the card ports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "card/commands.h"
#include "card/port.h"
#include "platform/scripted_machine.h"
#include "tests/support/card_buffer_stub.h"
#include "tests/support/hex_text.h"

class card_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        machine.attach(card);
        machine.install();
        // This variable lives outside the fixture, so without the reset a value stored by one test
        // would carry over into the next.
        own_station = 0;
    }

    std::size_t reads_of(std::uint16_t port) const { return machine.count(hw_access_kind::port_in, port); }
    std::size_t port_accesses() const {
        return machine.of_kind(hw_access_kind::port_in).size() + machine.of_kind(hw_access_kind::port_out).size();
    }
    // The bytes written to one port, in order.
    std::vector<std::uint8_t> written_to(std::uint16_t port) const {
        std::vector<std::uint8_t> out;
        for (const hw_access& a : machine.of_kind(hw_access_kind::port_out))
            if (a.address == port)
                out.push_back(a.value);
        return out;
    }
    std::string buffer_hex(std::uint16_t address, std::size_t n) const { return hex_bytes(card.bytes(address, n)); }

    scripted_machine machine;
    card_buffer_stub card;
};
