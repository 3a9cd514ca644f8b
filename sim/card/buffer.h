#pragma once
// The card's buffer memory: 4096 bytes of static RAM on twelve address lines
// (A0-A11) and eight data lines (D0-D7), shared by the host's data ports and
// the card's processor. Both reach the cells through the same lines, so a
// fault of the memory shows to both.
//
// Faults modelled (sim/faults.h, buffer.*): a cell bit stuck at 0 or 1; a
// transition fault (a bit that cannot rise or cannot fall); an address line
// stuck, or two address lines shorted (cells alias); two data lines shorted,
// on writes and on reads; a coupling between two cells, where a write to the
// aggressor, or a write that changes it, inverts, sets or clears a bit of the
// victim.
//
// Not modelled: access times, refresh, and the contention between host and
// processor (each access is whole and instantaneous).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/faults.h"

namespace sim {

inline constexpr std::uint16_t CARD_BUFFER_SIZE = 0x1000;
inline constexpr std::uint16_t CARD_BUFFER_MASK = 0x0FFF; // A0-A11
inline constexpr int CARD_BUFFER_ADDRESS_LINES = 12;

struct card_buffer_state {
    std::array<std::uint8_t, CARD_BUFFER_SIZE> cells{}; // what the cells hold, stuck bits included
};

// The buffer's state has one field, the cell array; visit_cells lists it.
template <class F>
void visit_cells(const card_buffer_state& s, F&& cell) {
    for (std::uint16_t a = 0; a < CARD_BUFFER_SIZE; ++a)
        cell(a, s.cells[a]);
}

class card_buffer {
public:
    explicit card_buffer(const buffer_faults& faults = {});

    // One access at a buffer address (taken modulo 4096), through the faulty
    // lines. A sound memory, the usual card, reaches its cell directly.
    std::uint8_t read(std::uint16_t address) const {
        return sound ? st.cells[address & CARD_BUFFER_MASK] : read_through_faults(address);
    }
    void write(std::uint16_t address, std::uint8_t value) {
        if (sound)
            st.cells[address & CARD_BUFFER_MASK] = value;
        else
            write_through_faults(address, value);
    }

    // n bytes from address on, each as read() reads it, into to: a sound
    // memory copies them at once where they do not wrap past 0xFFF.
    void read_block(std::uint16_t address, std::uint8_t* to, std::size_t n) const {
        const std::size_t first = address & CARD_BUFFER_MASK;
        if (sound && first + n <= CARD_BUFFER_SIZE) {
            std::memcpy(to, &st.cells[first], n);
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[i] = read(static_cast<std::uint16_t>(address + i));
    }

    // The cell an address reaches once the address lines have done their work.
    std::uint16_t decode(std::uint16_t address) const;

    void clear(); // power-on: every cell 0, apart from stuck bits
    const card_buffer_state& state() const { return st; }
    void load(const card_buffer_state& s) { st = s; }
    const buffer_faults& faults() const { return fault; }

private:
    std::uint8_t read_through_faults(std::uint16_t address) const;
    void write_through_faults(std::uint16_t address, std::uint8_t value);
    std::uint8_t data_lines(std::uint8_t value) const;
    std::uint8_t stuck(std::uint16_t cell, std::uint8_t value) const;
    void store(std::uint16_t cell, std::uint8_t value);

    card_buffer_state st;
    buffer_faults fault;
    bool sound; // no fault at all
};

} // namespace sim
