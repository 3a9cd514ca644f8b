/*
 * Models a byte memory reached through address and data lines that may be faulty. An access first
 * turns its address into a cell, then passes the byte over the data lines and applies the cell's
 * own faults; a write may afterwards disturb other cells. The inline read() and write() skip this
 * path when the fault lists are empty, so with no faults both ways must give the same result.
 */
#include "sim/card/buffer.h"

namespace sim {

namespace {

// The bit number counts modulo 8, so 9 selects bit 1.
std::uint8_t bit_mask(std::uint8_t bit) {
    return static_cast<std::uint8_t>(1u << (bit & 7u));
}

bool bit_of(unsigned value, unsigned n) {
    return (value >> n & 1u) != 0;
}

// With and_ a low line pulls the other low; any other kind lets a high line win.
bool wired_level(bool a, bool b, wired kind) {
    return kind == wired::and_ ? (a && b) : (a || b);
}

} // namespace

// sound is worked out once, here. A new kind of fault must join this test, or the inline accesses
// would bypass it.
card_buffer::card_buffer(const buffer_faults& faults)
    : fault(faults),
      sound(faults.stuck_bits.empty() && faults.transitions.empty() && faults.address_stuck.empty() &&
            faults.address_shorts.empty() && faults.data_shorts.empty() && faults.couplings.empty()) {
    clear();
}

void card_buffer::clear() {
    st.cells.fill(0);
    // Only a cell with a stuck bit reads other than 0.
    for (const auto& s : fault.stuck_bits) {
        const auto cell = static_cast<std::uint16_t>(s.address & CARD_BUFFER_MASK);
        // Stored directly and not through store(), so that a transition fault cannot keep bits of
        // the old content.
        st.cells[cell] = stuck(cell, 0);
    }
}

std::uint16_t card_buffer::decode(std::uint16_t address) const {
    auto a = static_cast<std::uint16_t>(address & CARD_BUFFER_MASK);
    for (const auto& s : fault.address_shorts) {
        const bool level = wired_level(bit_of(a, s.a), bit_of(a, s.b), s.kind);
        const auto both = static_cast<std::uint16_t>((1u << s.a) | (1u << s.b));
        a = static_cast<std::uint16_t>(level ? (a | both) : (a & ~both));
    }
    for (const auto& s : fault.address_stuck) {
        const auto line = static_cast<std::uint16_t>(1u << s.line);
        a = static_cast<std::uint16_t>(s.value != 0 ? (a | line) : (a & ~line));
    }
    return static_cast<std::uint16_t>(a & CARD_BUFFER_MASK);
}

std::uint8_t card_buffer::data_lines(std::uint8_t value) const {
    for (const auto& s : fault.data_shorts) {
        const bool level = wired_level(bit_of(value, s.a), bit_of(value, s.b), s.kind);
        const auto both = static_cast<std::uint8_t>(bit_mask(s.a) | bit_mask(s.b));
        value = static_cast<std::uint8_t>(level ? (value | both) : (value & ~both));
    }
    return value;
}

std::uint8_t card_buffer::stuck(std::uint16_t cell, std::uint8_t value) const {
    for (const auto& s : fault.stuck_bits) {
        if ((s.address & CARD_BUFFER_MASK) != cell)
            continue;
        value = static_cast<std::uint8_t>(s.value != 0 ? (value | bit_mask(s.bit))
                                                        : (value & ~bit_mask(s.bit)));
    }
    return value;
}

// A cell takes a new value: the transition faults keep bits that cannot
// move, the stuck bits win over everything.
void card_buffer::store(std::uint16_t cell, std::uint8_t value) {
    const std::uint8_t old = st.cells[cell];
    for (const auto& t : fault.transitions) {
        if ((t.address & CARD_BUFFER_MASK) != cell)
            continue;
        const std::uint8_t m = bit_mask(t.bit);
        const bool was = (old & m) != 0;
        const bool wants = (value & m) != 0;
        // With old 0x00, value 0x05 and a bit 0 that cannot rise, 0x04 is left to store.
        if (t.cannot_rise && !was && wants)
            value = static_cast<std::uint8_t>(value & ~m);
        if (!t.cannot_rise && was && !wants)
            value = static_cast<std::uint8_t>(value | m);
    }
    st.cells[cell] = stuck(cell, value);
}

std::uint8_t card_buffer::read_through_faults(std::uint16_t address) const {
    const std::uint16_t cell = decode(address);
    // Stuck bits are applied on reading too, since load() takes the cells as given.
    return data_lines(stuck(cell, st.cells[cell]));
}

void card_buffer::write_through_faults(std::uint16_t address, std::uint8_t value) {
    const std::uint16_t cell = decode(address);
    const std::uint8_t old = st.cells[cell];
    store(cell, data_lines(value));
    // Compares what the cell holds, not the byte written: a change blocked by a transition or
    // stuck bit does not trigger a change coupling.
    const bool changed = st.cells[cell] != old;
    // Couplings go one step only: a disturbed victim does not act as an aggressor in turn.
    for (const auto& c : fault.couplings) {
        if ((c.aggressor & CARD_BUFFER_MASK) != cell)
            continue;
        if (c.trigger == coupling_trigger::change && !changed)
            continue;
        const auto victim = static_cast<std::uint16_t>(c.victim & CARD_BUFFER_MASK);
        const std::uint8_t m = bit_mask(c.bit);
        std::uint8_t v = st.cells[victim];
        switch (c.effect) {
        case coupling_effect::invert: v = static_cast<std::uint8_t>(v ^ m); break;
        case coupling_effect::set: v = static_cast<std::uint8_t>(v | m); break;
        case coupling_effect::clear: v = static_cast<std::uint8_t>(v & ~m); break;
        }
        // The victim is disturbed, not written: its own stuck bits still hold.
        st.cells[victim] = stuck(victim, v);
    }
}

} // namespace sim
