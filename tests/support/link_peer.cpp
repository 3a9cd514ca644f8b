/*
 * Plays one serial channel with a queue in each direction. port_in hands out incoming byte by
 * byte, while port_out gathers characters in outgoing until a 0x00 completes a text. A control
 * write at pointer 0 selects the register for the next control access, which returns the pointer
 * to 0. Empty RR0 polls are counted in idle_polls, which triggers both the late text and the idle
 * exception.
 */
#include "tests/support/link_peer.h"

namespace {
constexpr std::uint16_t DATA_PORT = 0x60;
constexpr std::uint16_t CONTROL_PORT = 0x62;
constexpr std::uint8_t RR0_RX_CHARACTER_AVAILABLE = 0x01;
constexpr std::uint8_t RR1_ALL_SENT = 0x01;
} // namespace

void link_peer::feed(const std::string& text) {
    feed_raw(text);
    incoming.push_back(0x00);
}

void link_peer::feed_raw(const std::string& bytes) {
    for (char c : bytes)
        incoming.push_back(static_cast<std::uint8_t>(c));
}

void link_peer::feed_after_idle(const std::string& text, long polls) {
    late_text = text;
    late_after = polls;
    idle_polls = 0;
}

bool link_peer::port_in(std::uint16_t port, std::uint8_t& value) {
    if (port == DATA_PORT) {
        value = 0x00;
        if (!incoming.empty()) {
            value = incoming.front();
            incoming.pop_front();
        }
        return true;
    }
    if (port != CONTROL_PORT)
        return false;
    if (pointer == 1) {
        value = 0x00;
        // With busy_left at 2, two reads return 0x00 and the third reports all sent.
        if (busy_left > 0)
            --busy_left;
        else
            value = RR1_ALL_SENT;
    } else {
        value = incoming.empty() ? 0x00 : RR0_RX_CHARACTER_AVAILABLE;
        idle_polls = incoming.empty() ? idle_polls + 1 : 0;
        // The poll that reaches the count still returns 0x00; the next one sees the text.
        if (late_after >= 0 && idle_polls == late_after) {
            late_after = -1;
            feed(late_text);
        }
        if (idle_limit >= 0 && idle_polls > idle_limit) {
            // Reset before the throw, so the next control write selects a register again.
            pointer = 0;
            throw idle{};
        }
    }
    pointer = 0;
    return true;
}

bool link_peer::port_out(std::uint16_t port, std::uint8_t value) {
    if (port == DATA_PORT) {
        busy_left = busy_reads_per_character;
        if (value != 0x00) {
            outgoing.push_back(static_cast<char>(value));
            return true;
        }
        std::string text = outgoing;
        outgoing.clear();
        texts_sent.push_back(text);
        if (on_text)
            on_text(text);
        return true;
    }
    if (port != CONTROL_PORT)
        return false;
    control_bytes.push_back(value);
    // From pointer 0, writing 0x11 selects register 1.
    pointer = pointer == 0 ? (value & 0x07) : 0;
    return true;
}
