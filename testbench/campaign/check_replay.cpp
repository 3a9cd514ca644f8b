// The reference memory and the replays of the checks on it.
#include "testbench/campaign/check_replay.h"

#include <array>

#include "faults/fault_text.h"
#include "testbench/campaign/expectation.h"

using namespace sim;

namespace {

constexpr std::uint16_t BUFFER_MASK = 0x0FFF;
constexpr std::uint8_t DATA_PATTERNS[] = {0xA5, 0x5A};
constexpr int RAM_LAST_VALUE = 0xFE;
constexpr std::uint8_t REPLY_PENDING = 0xFF;

// Buffer cells that card commands touch after the buffer checks: every
// command block, the first four bytes of every reply area, and the first 32
// bytes of every data area (no text of the kit is longer than 26).
bool used_after_buffer_checks(std::uint16_t cell) {
    const int c = cell;
    if (c < 0x050)
        return true;
    for (int reply : {0x050, 0x0D0, 0x150, 0x1D0, 0x250})
        if (c >= reply && c < reply + 4)
            return true;
    for (int data : {0x2D0, 0x400, 0x600, 0x800, 0xC00})
        if (c >= data && c < data + 32)
            return true;
    return false;
}

std::uint8_t bit_of(std::uint8_t bit) { return static_cast<std::uint8_t>(1u << (bit & 7u)); }

std::uint8_t force(std::uint8_t v, std::uint8_t bit, bool one) {
    return static_cast<std::uint8_t>(one ? (v | bit_of(bit)) : (v & ~bit_of(bit)));
}

// A 4 KB memory faulted as the faults' names say, written and read as the
// host's data port does it.
class reference_memory {
public:
    explicit reference_memory(const buffer_faults& faults) : f(faults) {
        for (std::uint16_t c = 0; c < BUFFER_CELLS; ++c)
            cells[c] = stuck(c, 0);
    }

    void write(std::uint16_t address, std::uint8_t value) {
        const std::uint16_t c = reach(address);
        const std::uint8_t old = cells[c];
        std::uint8_t v = lines(value);
        for (const buffer_transition& t : f.transitions) {
            if ((t.address & BUFFER_MASK) != c)
                continue;
            const bool was = (old & bit_of(t.bit)) != 0;
            const bool wants = (v & bit_of(t.bit)) != 0;
            if (t.cannot_rise && !was && wants)
                v = force(v, t.bit, false);
            if (!t.cannot_rise && was && !wants)
                v = force(v, t.bit, true);
        }
        cells[c] = stuck(c, v);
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

    std::uint8_t read(std::uint16_t address) const {
        const std::uint16_t c = reach(address);
        return lines(stuck(c, cells[c]));
    }

private:
    static bool wired_level(bool a, bool b, wired kind) { return kind == wired::and_ ? a && b : a || b; }

    std::uint16_t reach(std::uint16_t address) const {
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
        return static_cast<std::uint16_t>(a & BUFFER_MASK);
    }

    std::uint8_t lines(std::uint8_t v) const {
        for (const line_short& s : f.data_shorts) {
            const bool level = wired_level((v & bit_of(s.a)) != 0, (v & bit_of(s.b)) != 0, s.kind);
            v = force(force(v, s.a, level), s.b, level);
        }
        return v;
    }

    std::uint8_t stuck(std::uint16_t c, std::uint8_t v) const {
        for (const buffer_stuck_bit& s : f.stuck_bits)
            if ((s.address & BUFFER_MASK) == c)
                v = force(v, s.bit, s.value != 0);
        return v;
    }

    const buffer_faults& f;
    std::array<std::uint8_t, BUFFER_CELLS> cells{};
};

int replay_buffer_checks(const buffer_faults& faults) {
    reference_memory m(faults);
    for (std::uint8_t p : DATA_PATTERNS) {
        for (std::uint16_t a = 0; a < BUFFER_CELLS; ++a)
            m.write(a, p);
        for (std::uint16_t a = 0; a < BUFFER_CELLS; ++a)
            if (m.read(a) != p)
                return ROW_BUFFER_DATA;
    }
    for (std::uint16_t a = 0; a < BUFFER_CELLS; ++a)
        m.write(a, static_cast<std::uint8_t>(a % 2 == 0 ? (a / 2) >> 8 : (a / 2) & 0xFF));
    for (std::uint16_t a = 0; a < BUFFER_CELLS; ++a)
        if (m.read(a) != static_cast<std::uint8_t>(a % 2 == 0 ? (a / 2) >> 8 : (a / 2) & 0xFF))
            return ROW_BUFFER_ADDRESS;
    return 0;
}

bool out_of_traffic(const buffer_faults& f) {
    if (!f.address_stuck.empty() || !f.address_shorts.empty() || !f.data_shorts.empty())
        return false;
    for (const buffer_stuck_bit& s : f.stuck_bits)
        if (used_after_buffer_checks(s.address & BUFFER_MASK))
            return false;
    for (const buffer_transition& t : f.transitions)
        if (used_after_buffer_checks(t.address & BUFFER_MASK))
            return false;
    for (const buffer_coupling& k : f.couplings)
        if (used_after_buffer_checks(k.victim & BUFFER_MASK))
            return false;
    return true;
}

// The RAM check on a 6801 cell: the saved byte, 255 values each written and
// read back, the restore; a read of 0xFF cannot be answered.
bool replay_ram_check(const cpu_faults& f) {
    std::uint8_t cell = 0;
    for (const cpu_initial& i : f.initial)
        if (i.address == RAM_CHECK_CELL)
            cell = i.value;
    auto stuck = [&f](std::uint8_t v) {
        for (const cpu_stuck_bit& s : f.stuck_bits)
            if (s.address == RAM_CHECK_CELL)
                v = force(v, s.bit, s.value != 0);
        return v;
    };
    auto write = [&](std::uint8_t v) {
        for (const cpu_transition& t : f.transitions) {
            if (t.address != RAM_CHECK_CELL)
                continue;
            const bool was = (cell & bit_of(t.bit)) != 0;
            const bool wants = (v & bit_of(t.bit)) != 0;
            if (t.cannot_rise && !was && wants)
                v = force(v, t.bit, false);
            if (!t.cannot_rise && was && !wants)
                v = force(v, t.bit, true);
        }
        cell = stuck(v);
    };
    auto read = [&]() -> int { return cell == REPLY_PENDING ? -1 : cell; };
    cell = stuck(cell);
    bool error = false;
    const int saved = read();
    if (saved < 0)
        error = true;
    for (int v = 0; v <= RAM_LAST_VALUE; ++v) {
        write(static_cast<std::uint8_t>(v));
        if (read() != v)
            error = true;
    }
    write(static_cast<std::uint8_t>(saved & 0xFF));
    return error;
}

} // namespace

int buffer_checks_verdict(const std::string& spec) {
    if (spec.rfind("buffer.", 0) != 0)
        return -1;
    fault_set set;
    if (!fault_add(set, spec).empty())
        return -1;
    return replay_buffer_checks(set.card.buffer);
}

int ram_check_verdict(const std::string& spec) {
    if (spec.rfind("cpu.", 0) != 0)
        return -1;
    fault_set set;
    if (!fault_add(set, spec).empty() || set.card.cpu.version)
        return -1;
    return replay_ram_check(set.card.cpu) ? 1 : 0;
}

bool buffer_fault_out_of_traffic(const std::string& spec) {
    fault_set set;
    return fault_add(set, spec).empty() && out_of_traffic(set.card.buffer);
}
