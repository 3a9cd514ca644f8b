#pragma once
// A card for tests of the programs: the four ports, a 4 KB buffer with its
// address register, the three-byte doorbell, and a firmware that decodes the
// command block at the rung address and answers with what the test chose.
// An answer of NO_ANSWER leaves the reply pending, so the host's wait runs out.
// Not modelled: timing (every answer is in place when the third doorbell byte
// is taken) and the network itself: poll answers, transmit status and
// deliveries are what the test sets; a close is answered 0x00 and changes nothing.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_machine.h"

class card_double : public scripted_device {
public:
    static constexpr int NO_ANSWER = -1;
    static constexpr std::uint16_t BUFFER_BYTES = 4096;

    struct transmission {
        std::uint8_t station;     // destination address, block offset 11
        std::uint8_t socket_byte; // 0x80, 0x90, 0xA0, 0xB0
        std::uint8_t source;      // reply header byte 1: the sender's own_station
        std::string text;
    };

    // --- what the firmware answers, set by the test ---
    bool ready = true;                    // status bit 7 on every read of 0x120
    std::deque<int> switch_readings;      // one per CMD_READ_SWITCHES; the last one repeats
    int switches = 0;                     // the answer once the queue is empty
    int identity = 0;
    std::array<int, 64> poll_answers;     // per address; 0x01 (nobody) at first
    std::array<int, 5> open_answers;      // per socket; 0xFE (open) at first
    int transmit_status = 0x00;
    std::array<std::uint8_t, 0x10000> memory{}; // the 6801's address space
    // Overrides the memory command when set: returns the answer or NO_ANSWER.
    std::function<int(std::uint16_t address, bool write, std::uint8_t value)> memory_command;
    std::function<void(const transmission&)> on_transmit;
    // Called as each command is taken, before it is answered.
    std::function<void(std::uint8_t code)> on_command;

    // --- faults of the buffer memory, seen through the data port only ---
    std::uint16_t address_lines = 0xFFF; // a line cleared here reaches the cell without it
    int stuck_cell = -1;                 // the cell with stuck bits, or -1
    std::uint8_t stuck_at_1 = 0;         // its bits that always read 1
    std::uint8_t stuck_at_0 = 0;         // its bits that always read 0

    // --- what the host did ---
    std::array<std::uint8_t, BUFFER_BYTES> buffer{};
    std::uint16_t address = 0;
    std::vector<std::uint8_t> codes;     // command codes in the order rung
    std::vector<int> opened;             // socket numbers, in order
    std::vector<transmission> sent;

    card_double();

    // Puts a message into an open receive socket now: data area, header, status 0x00.
    void deliver(int socket, std::uint8_t source, const std::string& data);
    // Delivers once the host has read socket's status byte through 0x122 this many
    // times after the socket's next open command.
    void deliver_after_reads(int socket, std::uint8_t source, const std::string& data, int reads);

    bool port_in(std::uint16_t port, std::uint8_t& value) override;
    bool port_out(std::uint16_t port, std::uint8_t value) override;

private:
    struct pending_delivery {
        bool armed = false;
        bool waiting = false;
        int reads_left = 0;
        std::uint8_t source = 0;
        std::string data;
    };

    void ring(std::uint16_t block);
    void answer(std::uint16_t reply, int value);
    std::uint8_t at(std::uint16_t a) const { return buffer[a & 0xFFF]; }
    std::uint16_t cell(std::uint16_t a) const { return static_cast<std::uint16_t>(a & address_lines); }
    std::uint16_t word_at(std::uint16_t a) const {
        return static_cast<std::uint16_t>((at(a) << 8) | at(static_cast<std::uint16_t>(a + 1)));
    }

    std::vector<std::uint8_t> doorbell;
    std::array<pending_delivery, 5> deliveries{};
};
