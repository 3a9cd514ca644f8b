/*
 * Turns the host's port accesses into reads and writes of the card buffer and runs a command when
 * the third doorbell byte arrives. port_out moves the address register, stores data and collects
 * doorbell bytes; ring then decodes the block found in the buffer, and answer writes the status
 * byte into the reply area that the block names. The host polls that byte through port_in, which
 * also counts the polls that release a queued message. A block must therefore be in the buffer
 * before its address is rung, and a queued message needs an open command for its socket before its
 * count starts.
 */
#include "tests/support/card_double.h"

namespace {

// The socket map both programs use (reply area, data area per socket).
constexpr std::uint16_t REPLY_AREA[5] = {0x250, 0x050, 0x0D0, 0x150, 0x1D0};
constexpr std::uint16_t DATA_AREA[5] = {0xC00, 0x2D0, 0x400, 0x600, 0x800};

constexpr std::uint16_t STATUS_PORT = 0x120;
constexpr std::uint16_t DOORBELL_PORT = 0x122;
constexpr std::uint16_t ADDR_LO_PORT = 0x124;
constexpr std::uint16_t DATA_PORT = 0x126;

// Any other id maps to 0, so the result is always a valid index into the five-element arrays per
// socket.
int socket_of_id(std::uint8_t id) {
    switch (id) {
    case 0x80: return 1;
    case 0x90: return 2;
    case 0xA0: return 3;
    case 0xB0: return 4;
    default: return 0;
    }
}

} // namespace

card_double::card_double() {
    // Neither array has an initialiser in the class, so without these fills the elements would be
    // indeterminate.
    poll_answers.fill(0x01);
    open_answers.fill(0xFE);
}

// The socket must be 0 to 4. The length is not limited here: socket 1's data starts at 0x2D0, so
// more than 304 bytes would run into socket 2's area at 0x400.
void card_double::deliver(int socket, std::uint8_t source, const std::string& data) {
    std::uint16_t reply = REPLY_AREA[socket];
    std::uint16_t area = DATA_AREA[socket];
    for (std::size_t i = 0; i < data.size(); ++i)
        buffer[(area + i) & 0xFFF] = static_cast<std::uint8_t>(data[i]);
    buffer[reply + 1] = source;
    // The length goes high byte first: 300 bytes are stored as 0x01, 0x2C.
    buffer[reply + 2] = static_cast<std::uint8_t>(data.size() >> 8);
    buffer[reply + 3] = static_cast<std::uint8_t>(data.size() & 0xFF);
    buffer[reply] = 0x00;
}

void card_double::deliver_after_reads(int socket, std::uint8_t source, const std::string& data, int reads) {
    auto& d = deliveries[static_cast<std::size_t>(socket)];
    // Each socket has one slot, so a second call replaces a message still queued.
    d = pending_delivery{false, true, reads, source, data};
}

bool card_double::port_in(std::uint16_t port, std::uint8_t& value) {
    switch (port) {
    case STATUS_PORT:
        value = ready ? 0x80 : 0x00;
        return true;
    case DOORBELL_PORT:
        // The value is taken before any delivery, so the read that ends the count still returns
        // the old status. With reads set to 1, the first poll delivers and the second sees 0x00.
        value = at(address);
        for (int s = 1; s < 5; ++s) {
            auto& d = deliveries[static_cast<std::size_t>(s)];
            if (d.armed && address == REPLY_AREA[s] && --d.reads_left <= 0) {
                d.armed = false;
                deliver(s, d.source, d.data);
            }
        }
        return true;
    case DATA_PORT:
        // Address faults redirect writes as well as reads: with address_lines 0xFFE, address 0x123
        // reaches cell 0x122. Stuck bits change only the value read, not the stored byte.
        value = at(cell(address));
        if (cell(address) == stuck_cell)
            value = static_cast<std::uint8_t>((value | stuck_at_1) & ~stuck_at_0);
        address = static_cast<std::uint16_t>((address + 1) & 0xFFF);
        return true;
    default:
        return false;
    }
}

bool card_double::port_out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case STATUS_PORT:
        // Only the low four bits of the high byte count: 0x12 written over address 0x050 gives
        // 0x250.
        address = static_cast<std::uint16_t>(((value << 8) | (address & 0xFF)) & 0xFFF);
        return true;
    case ADDR_LO_PORT:
        address = static_cast<std::uint16_t>((address & 0xF00) | value);
        return true;
    case DATA_PORT:
        buffer[cell(address)] = value;
        address = static_cast<std::uint16_t>((address + 1) & 0xFFF);
        return true;
    case DOORBELL_PORT:
        doorbell.push_back(value);
        if (doorbell.size() == 3) {
            auto block = static_cast<std::uint16_t>((doorbell[1] << 8) | doorbell[2]);
            // Emptied before ring, so a callback that writes the doorbell starts a fresh sequence.
            doorbell.clear();
            ring(block);
        }
        return true;
    default:
        return false;
    }
}

void card_double::answer(std::uint16_t reply, int value) {
    if (value != NO_ANSWER)
        buffer[reply & 0xFFF] = static_cast<std::uint8_t>(value);
}

void card_double::ring(std::uint16_t block) {
    std::uint8_t code = at(block);
    std::uint16_t reply = word_at(static_cast<std::uint16_t>(block + 2));
    auto operand = [&](int i) { return at(static_cast<std::uint16_t>(block + i)); };
    codes.push_back(code);
    if (on_command)
        on_command(code);

    switch (code) {
    case 0x20: // read switches
        // Each reading is copied to switches before it leaves the queue, which is how the last one
        // repeats: 3, 5 answers 3, 5, 5.
        if (!switch_readings.empty()) {
            switches = switch_readings.front();
            if (switch_readings.size() > 1)
                switch_readings.pop_front();
            else
                switch_readings.clear();
        }
        answer(reply, switches);
        break;
    case 0x01: // identity
        answer(reply, identity);
        break;
    case 0x02: // poll
        // The mask keeps the index inside the 64 entries, so address 65 reads entry 1.
        answer(reply, poll_answers[operand(4) & 63]);
        break;
    case 0x08: { // memory
        auto a = static_cast<std::uint16_t>((operand(4) << 8) | operand(5));
        bool write = operand(6) == 0xFF;
        std::uint8_t v = operand(7);
        if (memory_command) {
            answer(reply, memory_command(a, write, v));
        } else if (write) {
            memory[a] = v;
            answer(reply, 0x00);
        } else {
            answer(reply, memory[a]); // 0xFF stays "pending": the host times out
        }
        break;
    }
    case 0xF0: { // open
        int socket = socket_of_id(operand(4));
        opened.push_back(socket);
        answer(reply, open_answers[static_cast<std::size_t>(socket)]);
        auto& d = deliveries[static_cast<std::size_t>(socket)];
        // Polls made before the open do not count. The queued message is armed whatever the open
        // was answered, even with NO_ANSWER.
        if (d.waiting) {
            d.waiting = false;
            d.armed = true;
        }
        break;
    }
    case 0x10: // close
        answer(reply, 0x00);
        break;
    case 0x40: { // transmit
        // The source comes from the reply header, so the host must have stored it there before
        // ringing.
        transmission t{operand(11), operand(4), at(static_cast<std::uint16_t>(reply + 1)), {}};
        std::uint16_t data = word_at(static_cast<std::uint16_t>(block + 6));
        std::uint16_t count = word_at(static_cast<std::uint16_t>(block + 8));
        for (std::uint16_t i = 0; i < count; ++i)
            t.text.push_back(static_cast<char>(at(static_cast<std::uint16_t>(data + i))));
        sent.push_back(t);
        answer(reply, transmit_status);
        if (on_transmit)
            on_transmit(t);
        break;
    }
    // An unknown code is still recorded in codes, but its reply byte stays untouched.
    default:
        break;
    }
}
