// Drawing random faults, and replaying the buffer and 6801 checks on a
// reference memory to know what to expect of them.
#include "testbench/campaign/campaign_random.h"

#include <array>
#include <cstdio>

#include "faults/fault_text.h"
#include "sim/random.h"
#include "testbench/scenario/scenarios.h"

using namespace sim;

namespace {

constexpr std::uint16_t BUFFER_BYTES = 4096;
constexpr std::uint16_t BUFFER_MASK = 0x0FFF;
constexpr std::uint8_t DATA_PATTERNS[] = {0xA5, 0x5A};
constexpr int ROW_BUFFER_DATA = 5;
constexpr int ROW_BUFFER_ADDRESS = 6;
constexpr int ROW_6801_RAM = 7;
constexpr std::uint16_t RAM_TEST_CELL = 0xE1;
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
        for (std::uint16_t c = 0; c < BUFFER_BYTES; ++c)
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
    std::array<std::uint8_t, BUFFER_BYTES> cells{};
};

int replay_buffer_checks(const buffer_faults& faults) {
    reference_memory m(faults);
    for (std::uint8_t p : DATA_PATTERNS) {
        for (std::uint16_t a = 0; a < BUFFER_BYTES; ++a)
            m.write(a, p);
        for (std::uint16_t a = 0; a < BUFFER_BYTES; ++a)
            if (m.read(a) != p)
                return ROW_BUFFER_DATA;
    }
    for (std::uint16_t a = 0; a < BUFFER_BYTES; ++a)
        m.write(a, static_cast<std::uint8_t>(a % 2 == 0 ? (a / 2) >> 8 : (a / 2) & 0xFF));
    for (std::uint16_t a = 0; a < BUFFER_BYTES; ++a)
        if (m.read(a) != static_cast<std::uint8_t>(a % 2 == 0 ? (a / 2) >> 8 : (a / 2) & 0xFF))
            return ROW_BUFFER_ADDRESS;
    return 0;
}

// Whether everything a buffer fault can disturb lies where no later command looks.
bool buffer_fault_out_of_traffic(const buffer_faults& f) {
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
        if (i.address == RAM_TEST_CELL)
            cell = i.value;
    auto stuck = [&f](std::uint8_t v) {
        for (const cpu_stuck_bit& s : f.stuck_bits)
            if (s.address == RAM_TEST_CELL)
                v = force(v, s.bit, s.value != 0);
        return v;
    };
    auto write = [&](std::uint8_t v) {
        for (const cpu_transition& t : f.transitions) {
            if (t.address != RAM_TEST_CELL)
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

expected_outcome computed_caught(int row, const std::string& why) {
    expected_outcome e;
    e.kind = outcome_kind::caught;
    const int at = board_index(row);
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        e.rows[i] = static_cast<int>(i) < at ? verdict::passed : verdict::not_done;
    e.rows[static_cast<std::size_t>(at)] = verdict::failed;
    e.reason = why;
    return e;
}

expected_outcome computed_escape(const std::string& why) {
    expected_outcome e;
    e.kind = outcome_kind::escapes;
    e.rows.fill(verdict::passed);
    e.reason = why;
    return e;
}

std::string hex(unsigned v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

const char* const WIRES[] = {"and", "or"};
const char* const TRIGGERS[] = {"write", "change"};
const char* const EFFECTS[] = {"invert", "set", "clear"};
const char* const FRAME_KINDS[] = {"poll", "poll_answer", "message", "ack"};
const char* const DIRECTIONS[] = {"out", "in"};
const char* const CABLE_DIRECTIONS[] = {"a_to_b", "b_to_a"};
const char* const STATIONS[] = {"slave", "master"};

enum class random_class : std::uint8_t { stuck, transition, address, data, coupling, cpu, network, link };
constexpr std::uint32_t RANDOM_CLASSES = 8;

const char* class_name(random_class c) {
    switch (c) {
    case random_class::stuck:
        return "buffer stuck-at";
    case random_class::transition:
        return "buffer transition";
    case random_class::address:
        return "buffer address line";
    case random_class::data:
        return "buffer data line";
    case random_class::coupling:
        return "buffer coupling";
    case random_class::cpu:
        return "6801 RAM";
    case random_class::network:
        return "network";
    case random_class::link:
        return "link";
    }
    return "network";
}

std::uint32_t other_than(sim_random& r, std::uint32_t bound, std::uint32_t taken) {
    const std::uint32_t v = r.below(bound - 1);
    return v >= taken ? v + 1 : v;
}

// One fault's text, drawn; the station prefix included.
std::string draw_spec(random_class c, sim_random& r) {
    switch (c) {
    case random_class::stuck: {
        const std::uint32_t address = r.below(BUFFER_BYTES), bit = r.below(8), value = r.below(2);
        return "slave:buffer.stuck_bit:address=" + hex(address, 3) + ",bit=" + std::to_string(bit) + ",value=" + std::to_string(value);
    }
    case random_class::transition: {
        const bool rise = r.below(2) == 0;
        const std::uint32_t address = r.below(BUFFER_BYTES), bit = r.below(8);
        return std::string("slave:buffer.") + (rise ? "no_rise" : "no_fall") + ":address=" + hex(address, 3) + ",bit=" + std::to_string(bit);
    }
    case random_class::address: {
        if (r.below(2) == 0) {
            const std::uint32_t line = r.below(12), value = r.below(2);
            return "slave:buffer.address_stuck:line=" + std::to_string(line) + ",value=" + std::to_string(value);
        }
        const std::uint32_t a = r.below(12), b = other_than(r, 12, a), wire = r.below(2);
        return "slave:buffer.address_short:a=" + std::to_string(a) + ",b=" + std::to_string(b) + ",wire=" + WIRES[wire];
    }
    case random_class::data: {
        const std::uint32_t a = r.below(8), b = other_than(r, 8, a), wire = r.below(2);
        return "slave:buffer.data_short:a=" + std::to_string(a) + ",b=" + std::to_string(b) + ",wire=" + WIRES[wire];
    }
    case random_class::coupling: {
        const std::uint32_t aggressor = r.below(BUFFER_BYTES), victim = other_than(r, BUFFER_BYTES, aggressor);
        const std::uint32_t bit = r.below(8), trigger = r.below(2), effect = r.below(3);
        return "slave:buffer.coupling:aggressor=" + hex(aggressor, 3) + ",victim=" + hex(victim, 3) + ",bit=" + std::to_string(bit) +
               ",trigger=" + TRIGGERS[trigger] + ",effect=" + EFFECTS[effect];
    }
    case random_class::cpu: {
        const std::uint32_t address = r.below(4) != 0 ? RAM_TEST_CELL : 0x80 + r.below(0x80);
        const std::uint32_t kind = r.below(3), bit = r.below(8), value = r.below(2);
        const std::string where = "address=" + hex(address, 2) + ",bit=" + std::to_string(bit);
        if (kind == 0)
            return "slave:cpu.stuck_bit:" + where + ",value=" + std::to_string(value);
        return std::string("slave:cpu.") + (kind == 1 ? "no_rise" : "no_fall") + ":" + where;
    }
    case random_class::network: {
        const char* station = STATIONS[r.below(2)];
        const bool corrupt = r.below(2) == 0;
        if (corrupt) {
            const std::uint32_t byte = r.below(26), bit = r.below(8), direction = r.below(2);
            return std::string(station) + ":network.corrupt_frame:kind=message,direction=" + DIRECTIONS[direction] +
                   ",byte=" + std::to_string(byte) + ",xor=" + hex(1u << bit, 2);
        }
        const std::uint32_t kind = r.below(4), index = r.between(1, 5), direction = r.below(2);
        return std::string(station) + ":network.lose_frame:kind=" + FRAME_KINDS[kind] + ",index=" + std::to_string(index) +
               ",direction=" + DIRECTIONS[direction];
    }
    case random_class::link: {
        const std::uint32_t kind = r.below(3), direction = r.below(2), index = r.between(1, 30);
        const std::string where = std::string("direction=") + CABLE_DIRECTIONS[direction];
        if (kind == 0)
            return "cable:link.flip_bit:" + where + ",bit=" + std::to_string(r.below(8)) + ",index=" + std::to_string(index);
        if (kind == 1)
            return "cable:link.replace_byte:" + where + ",value=" + hex(r.below(256), 2) + ",index=" + std::to_string(index);
        return "cable:link.drop:" + where + ",index=" + std::to_string(index);
    }
    }
    return "";
}

std::string without_station(const std::string& spec) {
    const std::size_t colon = spec.find(':');
    const std::string prefix = spec.substr(0, colon);
    if (prefix == "slave" || prefix == "master" || prefix == "cable")
        return spec.substr(colon + 1);
    return spec;
}

std::optional<expected_outcome> expectation_of(random_class c, const std::string& spec) {
    const std::string fault = without_station(spec);
    if (c == random_class::cpu) {
        const int fails = ram_check_verdict(fault);
        if (fails < 0)
            return std::nullopt;
        if (fails == 1)
            return computed_caught(ROW_6801_RAM, "computed: the RAM check's replay reads back a value it did not write");
        return computed_escape("computed: the RAM check's replay reads back every value, and nothing later uses the cell");
    }
    if (c == random_class::network || c == random_class::link)
        return std::nullopt;
    const int row = buffer_checks_verdict(fault);
    if (row < 0)
        return std::nullopt;
    if (row > 0)
        return computed_caught(row, "computed: the replay of the buffer checks fails there");
    fault_set set;
    if (!fault_add(set, fault).empty() || !buffer_fault_out_of_traffic(set.card.buffer))
        return std::nullopt;
    return computed_escape("computed: both buffer checks' replays pass, and no later command uses the cells it acts on");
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

std::vector<random_fault> draw_random_faults(std::size_t n, std::uint64_t seed) {
    sim_random r(seed);
    std::vector<random_fault> faults;
    faults.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<random_class>(r.below(RANDOM_CLASSES));
        std::string spec = draw_spec(c, r);
        std::optional<expected_outcome> expect = expectation_of(c, spec);
        faults.push_back({class_name(c), std::move(spec), std::move(expect)});
    }
    return faults;
}

std::vector<campaign_item> random_items(std::size_t n, std::uint64_t seed) {
    std::vector<campaign_item> items;
    std::size_t number = 0;
    for (random_fault& f : draw_random_faults(n, seed)) {
        char name[32];
        std::snprintf(name, sizeof name, "random-%03zu", ++number);
        scenario s = default_scenario();
        s.name = name;
        s.seed = seed;
        s.description = "random fault " + f.spec;
        add_fault(s, f.spec); // drawn within the catalog's ranges: it parses
        items.push_back({name, f.fault_class, f.spec, std::move(s), std::move(f.expect)});
    }
    return items;
}
