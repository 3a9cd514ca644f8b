#pragma once
// A reference memory of our own, faulted as a fault's text says, to replay
// memory tests on without running the bench: the card's 4 KB buffer memory
// as the host's data port writes and reads it, and one cell of the 6801's
// RAM. It is ours, not the card model's, so that the two can be told apart
// when they disagree. The kit's own checks (check_replay.h) and the textbook
// March tests (textbook_tests.h) run on it alike.
#include <array>
#include <cstdint>

#include "sim/faults.h"

// The card's buffer memory, and the one 6801 RAM cell the RAM check tests.
inline constexpr std::uint16_t BUFFER_CELLS = 4096;
inline constexpr std::uint16_t RAM_CHECK_CELL = 0xE1;

// 4 KB, 0x00 at power-on, with every buffer fault of the set acting: stuck
// bits on every write and read, transitions against the cell's old value,
// address lines on the way to the cell, data lines on writes and reads,
// couplings after the aggressor's write.
class reference_memory {
public:
    explicit reference_memory(const sim::buffer_faults& faults);
    void write(std::uint16_t address, std::uint8_t value);
    std::uint8_t read(std::uint16_t address) const;

private:
    std::uint16_t reach(std::uint16_t address) const;
    std::uint8_t lines(std::uint8_t v) const;
    std::uint8_t stuck(std::uint16_t cell, std::uint8_t v) const;

    const sim::buffer_faults& f;
    std::array<std::uint8_t, BUFFER_CELLS> cells{};
};

// One 6801 RAM cell with the cpu faults that name it: its power-on content
// (cpu.initial), stuck bits, transitions. read() gives the byte as it is;
// that a card command cannot answer 0xFF is the command's business.
class reference_cell {
public:
    reference_cell(const sim::cpu_faults& faults, std::uint16_t address);
    void write(std::uint8_t value);
    std::uint8_t read() const { return cell; }

private:
    std::uint8_t stuck(std::uint8_t v) const;

    const sim::cpu_faults& f;
    std::uint16_t at;
    std::uint8_t cell = 0;
};
