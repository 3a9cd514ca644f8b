// The replays of the kit's memory checks on the reference memory.
#include "testbench/campaign/check_replay.h"

#include "testbench/campaign/expectation.h"
#include "testbench/campaign/reference_memory.h"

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
    reference_cell cell(f, RAM_CHECK_CELL);
    auto read = [&cell]() -> int { return cell.read() == REPLY_PENDING ? -1 : cell.read(); };
    bool error = false;
    const int saved = read();
    if (saved < 0)
        error = true;
    for (int v = 0; v <= RAM_LAST_VALUE; ++v) {
        cell.write(static_cast<std::uint8_t>(v));
        if (read() != v)
            error = true;
    }
    cell.write(static_cast<std::uint8_t>(saved & 0xFF));
    return error;
}

} // namespace

int buffer_checks_verdict(const fault_value& fault) {
    if (fault_name(fault).rfind("buffer.", 0) != 0)
        return -1;
    fault_set set;
    fault_apply(set, fault);
    return replay_buffer_checks(set.card.buffer);
}

int ram_check_verdict(const fault_value& fault) {
    if (fault_name(fault).rfind("cpu.", 0) != 0)
        return -1;
    fault_set set;
    fault_apply(set, fault);
    if (set.card.cpu.version)
        return -1;
    return replay_ram_check(set.card.cpu) ? 1 : 0;
}

bool buffer_fault_out_of_traffic(const fault_value& fault) {
    if (fault_name(fault).rfind("buffer.", 0) != 0)
        return false;
    fault_set set;
    fault_apply(set, fault);
    return out_of_traffic(set.card.buffer);
}
