#pragma once
// Drives a card model through its ports, as a host would: out(0x124, 0x50),
// in(0x122), and the handshakes of the card interface (ready bit, doorbell,
// reply wait) with one PORT_ACCESS of virtual time per port access.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/card/card.h"
#include "sim/clock.h"
#include "sim/network_medium.h"
#include "sim/timing.h"
#include "sim/trace.h"

namespace card_test {

inline constexpr std::uint16_t STATUS = 0x120;
inline constexpr std::uint16_t ADDR_HI = 0x120;
inline constexpr std::uint16_t PEEK = 0x122;
inline constexpr std::uint16_t DOORBELL = 0x122;
inline constexpr std::uint16_t ADDR_LO = 0x124;
inline constexpr std::uint16_t DATA = 0x126;
inline constexpr int WAIT_LIMIT = 1000;

// The buffer map both programs use: socket 0 and receive sockets 1 to 4.
struct socket_row {
    std::uint8_t id;
    std::uint16_t cmd, reply, data, size;
};
inline constexpr socket_row SOCKETS[5] = {
    {0x00, 0x040, 0x250, 0xC00, 0x400}, {0x80, 0x000, 0x050, 0x2D0, 0x130}, {0x90, 0x010, 0x0D0, 0x400, 0x200},
    {0xA0, 0x020, 0x150, 0x600, 0x200}, {0xB0, 0x030, 0x1D0, 0x800, 0x400}};

inline std::string hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFFu);
    return text;
}

inline std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", v & 0xFFFFu);
    return text;
}

inline std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes)
        out += (out.empty() ? "" : " ") + hex2(b);
    return out;
}

// One host in front of one card.
struct host {
    sim::scheduler& clock;
    sim::card& dev;

    // Every write leaves the card consistent, or the test says which rule broke.
    void out(std::uint16_t port, std::uint8_t value) {
        dev.io_write(port, value);
        const char* broken = dev.inconsistency();
        EXPECT_EQ(broken, nullptr) << "after out(0x" << std::hex << port << ", 0x" << unsigned{value}
                                   << "): " << (broken != nullptr ? broken : "");
    }
    std::uint8_t in(std::uint16_t port) { return dev.io_read(port); }
    void pause() { clock.advance(sim::timing::PORT_ACCESS); }

    void set_address(std::uint16_t a) {
        out(ADDR_HI, static_cast<std::uint8_t>(a >> 8));
        out(ADDR_LO, static_cast<std::uint8_t>(a & 0xFF));
    }
    void poke(std::uint16_t a, const std::vector<std::uint8_t>& bytes) {
        set_address(a);
        for (std::uint8_t b : bytes)
            out(DATA, b);
    }
    std::vector<std::uint8_t> peek(std::uint16_t a, std::size_t n) {
        set_address(a);
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(in(DATA));
        return bytes;
    }
    std::uint8_t byte_at(std::uint16_t a) {
        set_address(a);
        return in(PEEK);
    }

    // Reads the status port up to 1000 times, one port access apart.
    bool wait_ready() {
        for (int i = 0; i < WAIT_LIMIT; ++i) {
            pause();
            if ((in(STATUS) & 0x80) != 0)
                return true;
        }
        return false;
    }
    bool ring(std::uint16_t block) {
        for (std::uint8_t b : {std::uint8_t{0x00}, static_cast<std::uint8_t>(block >> 8),
                               static_cast<std::uint8_t>(block & 0xFF)}) {
            if (!wait_ready())
                return false;
            pause();
            out(DOORBELL, b);
        }
        return true;
    }
    // The reply status, or -1 when it stays 0xFF for 1000 reads.
    int await_reply(std::uint16_t reply) {
        set_address(reply);
        for (int i = 0; i < WAIT_LIMIT; ++i) {
            pause();
            const std::uint8_t v = in(PEEK);
            if (v != 0xFF)
                return v;
        }
        return -1;
    }
    // A command as the card interface frames it: pending mark, block, doorbell, reply.
    int command(int socket, std::uint8_t code, const std::vector<std::uint8_t>& operands) {
        const socket_row& s = SOCKETS[socket];
        poke(s.reply, {0xFF});
        std::vector<std::uint8_t> block = {code, 0x00, static_cast<std::uint8_t>(s.reply >> 8),
                                           static_cast<std::uint8_t>(s.reply & 0xFF)};
        block.insert(block.end(), operands.begin(), operands.end());
        poke(s.cmd, block);
        if (!ring(s.cmd))
            return -2;
        return await_reply(s.reply);
    }
    int read_switches() { return command(0, 0x20, {}); }
    int identity() { return command(0, 0x01, {}); }
    int poll(std::uint8_t address) { return command(0, 0x02, {address}); }
    int read_memory(std::uint16_t a) {
        return command(0, 0x08, {static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a & 0xFF), 0x00, 0x00});
    }
    int write_memory(std::uint16_t a, std::uint8_t v) {
        return command(0, 0x08, {static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a & 0xFF), 0xFF, v});
    }
    int open_socket(int n) {
        const socket_row& s = SOCKETS[n];
        return command(n, 0xF0, {s.id, 0x00, static_cast<std::uint8_t>(s.data >> 8),
                                 static_cast<std::uint8_t>(s.data & 0xFF), static_cast<std::uint8_t>(s.size >> 8),
                                 static_cast<std::uint8_t>(s.size & 0xFF), 0x00});
    }
    int close_socket(int n) { return command(n, 0x10, {SOCKETS[n].id}); }
    // A transmission as the card interface lays it out, text in socket 0's data area.
    int transmit(std::uint8_t station, int socket, const std::string& text, std::uint8_t own_station = 0) {
        const socket_row& s = SOCKETS[0];
        const auto count = static_cast<std::uint16_t>(text.size());
        poke(s.data, std::vector<std::uint8_t>(text.begin(), text.end()));
        poke(s.reply, {0xFF, own_station, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)});
        poke(s.cmd, {0x40, 0x00, static_cast<std::uint8_t>(s.reply >> 8), static_cast<std::uint8_t>(s.reply & 0xFF),
                     static_cast<std::uint8_t>(0x70 + 16 * socket), 0x00, static_cast<std::uint8_t>(s.data >> 8),
                     static_cast<std::uint8_t>(s.data & 0xFF), static_cast<std::uint8_t>(count >> 8),
                     static_cast<std::uint8_t>(count & 0xFF), 0x00, station});
        if (!ring(s.cmd))
            return -2;
        return await_reply(s.reply);
    }
    // The message in receive socket n: header bytes 0-3, then the data.
    std::string message(int n) {
        const socket_row& s = SOCKETS[n];
        const std::vector<std::uint8_t> h = peek(s.reply, 4);
        const std::size_t count = static_cast<std::size_t>(h[2] << 8 | h[3]);
        const std::vector<std::uint8_t> d = peek(s.data, count);
        return std::string(d.begin(), d.end());
    }
};

// One scheduler, a tracer, and cards on it; optionally a medium joining them.
struct bench {
    sim::scheduler clock;
    sim::tracer trace{&clock};
    std::vector<std::unique_ptr<sim::card>> cards;
    sim::network_medium medium; // goes before the cards it holds

    host add(const sim::card_config& config = {}, bool on_network = true) {
        cards.push_back(std::make_unique<sim::card>(clock, trace, config));
        if (on_network)
            medium.attach(*cards.back(), clock);
        return host{clock, *cards.back()};
    }
    static sim::card_config at_address(std::uint8_t address, sim::card_faults faults = {}) {
        sim::card_config c;
        c.switches_down = address;
        c.faults = std::move(faults);
        return c;
    }
};

} // namespace card_test
