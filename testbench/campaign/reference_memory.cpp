/*
 * Replays memory accesses with the faults applied in a fixed order. A buffer write finds its cell
 * through the address lines, then passes the data lines, the transition faults and the stuck bits
 * before its couplings act on other cells; a read takes the cell's byte out through the stuck bits
 * and data lines. The single cell knows only initial content, transitions and stuck bits. Both
 * classes keep a reference to the fault set, which must outlive them.
 */
#include "testbench/campaign/reference_memory.h"

using namespace sim;

namespace {

constexpr std::uint16_t BUFFER_MASK = 0x0FFF;

std::uint8_t bit_of(std::uint8_t bit) { return static_cast<std::uint8_t>(1u << (bit & 7u)); }

std::uint8_t force(std::uint8_t v, std::uint8_t bit, bool one) {
    return static_cast<std::uint8_t>(one ? (v | bit_of(bit)) : (v & ~bit_of(bit)));
}

bool wired_level(bool a, bool b, wired kind) { return kind == wired::and_ ? a && b : a || b; }

// What a write of v leaves in a cell holding old, with its transition faults.
template <class Transitions>
std::uint8_t after_transitions(const Transitions& transitions, std::uint16_t cell, std::uint16_t mask, std::uint8_t old,
                               std::uint8_t v) {
    for (const auto& t : transitions) {
        // The mask lets one body serve both memories: with 0x0FFF, address 0x1005 means cell
        // 0x005, while 0xFFFF compares the whole address.
        if ((t.address & mask) != cell)
            continue;
        const bool was = (old & bit_of(t.bit)) != 0;
        const bool wants = (v & bit_of(t.bit)) != 0;
        // The wanted bit is put back to its old level: old 0x00, v 0x01 and a bit 0 that cannot
        // rise leave 0x00.
        if (t.cannot_rise && !was && wants)
            v = force(v, t.bit, false);
        if (!t.cannot_rise && was && !wants)
            v = force(v, t.bit, true);
    }
    return v;
}

} // namespace

reference_memory::reference_memory(const buffer_faults& faults) : f(faults) {
    // A bit stuck at 1 must read as 1 even before the first write.
    for (std::uint16_t c = 0; c < BUFFER_CELLS; ++c)
        cells[c] = stuck(c, 0);
}

void reference_memory::write(std::uint16_t address, std::uint8_t value) {
    const std::uint16_t c = reach(address);
    // Taken before the store, because both the transitions and the change trigger compare with the
    // earlier content.
    const std::uint8_t old = cells[c];
    cells[c] = stuck(c, after_transitions(f.transitions, c, BUFFER_MASK, old, lines(value)));
    // A coupling with the change trigger is skipped when the write left the cell as it was;
    // otherwise it fires on every write. The victim is altered directly, so it meets no transition
    // fault and sets off no coupling of its own.
    for (const buffer_coupling& k : f.couplings) {
        if ((k.aggressor & BUFFER_MASK) != c || (k.trigger == coupling_trigger::change && cells[c] == old))
            continue;
        const std::uint16_t victim = k.victim & BUFFER_MASK;
        std::uint8_t w = cells[victim];
        if (k.effect == coupling_effect::invert)
            w = static_cast<std::uint8_t>(w ^ bit_of(k.bit));
        else
            w = force(w, k.bit, k.effect == coupling_effect::set);
        cells[victim] = stuck(victim, w);
    }
}

std::uint8_t reference_memory::read(std::uint16_t address) const {
    const std::uint16_t c = reach(address);
    return lines(stuck(c, cells[c]));
}

std::uint16_t reference_memory::reach(std::uint16_t address) const {
    auto a = static_cast<std::uint16_t>(address & BUFFER_MASK);
    for (const line_short& s : f.address_shorts) {
        const auto line_a = static_cast<std::uint16_t>(1u << s.a);
        const auto line_b = static_cast<std::uint16_t>(1u << s.b);
        const bool level = wired_level((a & line_a) != 0, (a & line_b) != 0, s.kind);
        const auto both = static_cast<std::uint16_t>(line_a | line_b);
        a = static_cast<std::uint16_t>(level ? a | both : a & ~both);
    }
    for (const buffer_address_stuck& s : f.address_stuck) {
        const auto line = static_cast<std::uint16_t>(1u << s.line);
        a = static_cast<std::uint16_t>(s.value != 0 ? a | line : a & ~line);
    }
    // Masked again, since a fault on a line above 11 could have set a bit outside the array.
    return static_cast<std::uint16_t>(a & BUFFER_MASK);
}

std::uint8_t reference_memory::lines(std::uint8_t v) const {
    for (const line_short& s : f.data_shorts) {
        const bool level = wired_level((v & bit_of(s.a)) != 0, (v & bit_of(s.b)) != 0, s.kind);
        v = force(force(v, s.a, level), s.b, level);
    }
    return v;
}

std::uint8_t reference_memory::stuck(std::uint16_t c, std::uint8_t v) const {
    for (const buffer_stuck_bit& s : f.stuck_bits)
        if ((s.address & BUFFER_MASK) == c)
            v = force(v, s.bit, s.value != 0);
    return v;
}

reference_cell::reference_cell(const cpu_faults& faults, std::uint16_t address) : f(faults), at(address) {
    // When several entries name this address, the last one wins.
    for (const cpu_initial& i : f.initial)
        if (i.address == at)
            cell = i.value;
    cell = stuck(cell);
}

void reference_cell::write(std::uint8_t value) {
    // Stuck bits come last, so they override whatever the transitions allowed.
    cell = stuck(after_transitions(f.transitions, at, 0xFFFF, cell, value));
}

std::uint8_t reference_cell::stuck(std::uint8_t v) const {
    for (const cpu_stuck_bit& s : f.stuck_bits)
        if (s.address == at)
            v = force(v, s.bit, s.value != 0);
    return v;
}
