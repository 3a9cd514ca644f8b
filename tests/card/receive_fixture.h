#pragma once
// A receive socket as the card leaves it after delivering a message.
#include <cstdint>
#include <string>

#include "card/socket_table.h"
#include "card/transfer.h"
#include "tests/card/card_fixture.h"

class receive_fixture : public card_fixture {
protected:
    // Header (status, source, count high, low) in the reply area; the message in the data area.
    void deliver(std::int16_t socket, std::uint8_t status, std::uint8_t source, std::uint16_t count,
                 const std::string& message = {}) {
        const Socket& s = socket_table[socket];
        card.put(s.reply, {status, source, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)});
        for (std::size_t i = 0; i < message.size(); ++i)
            card.buffer[(s.data + i) & 0xFFF] = static_cast<std::uint8_t>(message[i]);
    }
};
