// The two March tests as element tables, run on the reference memory.
#include "testbench/campaign/textbook_tests.h"

#include <cstdint>
#include <vector>

#include "faults/fault_text.h"
#include "faults/fault_value.h"
#include "testbench/campaign/reference_memory.h"

using namespace sim;

namespace {

// Replays MATS+ and March C- on a modelled memory holding one fault and tells which of them would
// notice it. A fault given as text first loses its station prefix and is parsed; memory_fault then
// applies the typed fault to a fresh fault_set and refuses anything but a single memory fault.
// Each test gets a newly made memory, so nothing one test writes reaches the other.
// memory_fault_model passes through the same gate as the verdicts, so both turn down the same
// faults.
constexpr std::uint8_t ZEROS = 0x00;
constexpr std::uint8_t ONES = 0xFF;

enum class op : std::uint8_t { r0, r1, w0, w1 };
enum class order : std::uint8_t { up, down }; // up/down(...) elements run upwards

struct march_element {
    order way;
    std::vector<op> ops;
};
using march_test = std::vector<march_element>;

const march_test MATS_PLUS = {
    {order::up, {op::w0}},
    {order::up, {op::r0, op::w1}},
    {order::down, {op::r1, op::w0}},
};

const march_test MARCH_C_MINUS = {
    {order::up, {op::w0}},
    {order::up, {op::r0, op::w1}},
    {order::up, {op::r1, op::w0}},
    {order::down, {op::r0, op::w1}},
    {order::down, {op::r1, op::w0}},
    {order::up, {op::r0}},
};

// True when some read of the test gives another value than the one expected.
template <class Memory>
bool march_catches(const march_test& test, Memory& m, std::uint16_t cells) {
    for (const march_element& e : test) {
        for (std::uint16_t i = 0; i < cells; ++i) {
            // Counting i upwards for both directions avoids an unsigned index running below zero.
            // With 4096 cells a down element visits 4095 first and 0 last; with one cell both
            // directions give address 0.
            const auto address = static_cast<std::uint16_t>(e.way == order::up ? i : cells - 1 - i);
            // All operations of an element are done on one address before the next is visited; a
            // coupling between cells shows or hides by this order.
            for (op o : e.ops) {
                switch (o) {
                case op::r0:
                    if (m.read(address) != ZEROS)
                        return true;
                    break;
                case op::r1:
                    if (m.read(address) != ONES)
                        return true;
                    break;
                case op::w0: m.write(address, ZEROS); break;
                case op::w1: m.write(address, ONES); break;
                }
            }
        }
    }
    return false;
}

// The 6801 cell as a memory of one address.
struct one_cell {
    reference_cell& cell;
    std::uint8_t read(std::uint16_t) const { return cell.read(); }
    void write(std::uint16_t, std::uint8_t v) { cell.write(v); }
};

std::string without_station(const std::string& fault) {
    // rfind with position 0 matches only at the start of the text. At most one prefix is removed.
    for (const char* prefix : {"slave:", "master:"})
        if (fault.rfind(prefix, 0) == 0)
            return fault.substr(std::string(prefix).size());
    return fault;
}

bool one_memory_fault(const fault_set& set) {
    const buffer_faults& b = set.card.buffer;
    const cpu_faults& c = set.card.cpu;
    const std::size_t count = b.stuck_bits.size() + b.transitions.size() + b.address_stuck.size() +
                              b.address_shorts.size() + b.data_shorts.size() + b.couplings.size() +
                              c.stuck_bits.size() + c.transitions.size();
    // Power-on contents and the version are not in the count, so they are ruled out separately; a
    // fault of only that sort has a count of 0 anyway.
    return count == 1 && c.initial.empty() && !c.version && set.texts.size() == 1;
}

bool is_memory_fault(const fault_value& fault) {
    const std::string_view name = fault_name(fault);
    return name.rfind("buffer.", 0) == 0 || name.rfind("cpu.", 0) == 0;
}

// The fault, if textbook_verdict_of takes it, put into set; false otherwise.
bool memory_fault(const fault_value& fault, fault_set& set) {
    // The name is tested before the fault is applied, so a fault of another kind leaves set as it
    // was.
    if (!is_memory_fault(fault))
        return false;
    fault_apply(set, fault);
    return one_memory_fault(set);
}

// The fault of a text, as the typed functions take it; false when the text is no fault.
bool fault_of_text(const std::string& fault, fault_value& out) { return fault_read(without_station(fault), out).empty(); }

bool names_the_ram_check_cell(const cpu_faults& c) {
    for (const cpu_stuck_bit& s : c.stuck_bits)
        if (s.address == RAM_CHECK_CELL)
            return true;
    for (const cpu_transition& t : c.transitions)
        if (t.address == RAM_CHECK_CELL)
            return true;
    return false;
}

} // namespace

std::optional<textbook_verdict> textbook_verdict_of(const fault_value& fault) {
    fault_set set;
    if (!memory_fault(fault, set))
        return std::nullopt;
    textbook_verdict v;
    if (fault_name(fault).rfind("cpu.", 0) == 0) {
        for (auto [test, caught] : {std::pair{&MARCH_C_MINUS, &v.march_c_minus}, std::pair{&MATS_PLUS, &v.mats_plus}}) {
            // The cell modelled is RAM_CHECK_CELL whatever address the fault names, since that is
            // the one the kit checks.
            reference_cell cell(set.card.cpu, RAM_CHECK_CELL);
            one_cell m{cell};
            *caught = march_catches(*test, m, 1);
        }
        return v;
    }
    for (auto [test, caught] : {std::pair{&MARCH_C_MINUS, &v.march_c_minus}, std::pair{&MATS_PLUS, &v.mats_plus}}) {
        reference_memory m(set.card.buffer);
        *caught = march_catches(*test, m, BUFFER_CELLS);
    }
    return v;
}

std::string memory_fault_model(const fault_value& fault) {
    fault_set set;
    if (!memory_fault(fault, set))
        return "";
    const buffer_faults& b = set.card.buffer;
    // Index of the last model, other 6801 cells, which stays when nothing below matches.
    // memory_fault admits a single entry over all the lists, so the order of the tests does not
    // matter and [0] is the only entry. Couplings compare the low 12 address bits: aggressor
    // 0x1005 and victim 0x0006 compare as 5 and 6, giving model 6, aggressor below.
    std::size_t model = 8;
    if (!b.stuck_bits.empty())
        model = 0;
    else if (!b.transitions.empty())
        model = b.transitions[0].cannot_rise ? 1 : 2;
    else if (!b.address_stuck.empty() || !b.address_shorts.empty())
        model = 3;
    else if (!b.data_shorts.empty())
        model = 4;
    else if (!b.couplings.empty())
        model = (b.couplings[0].aggressor & 0x0FFF) > (b.couplings[0].victim & 0x0FFF) ? 5 : 6;
    else if (names_the_ram_check_cell(set.card.cpu))
        model = 7;
    return std::string(MEMORY_FAULT_MODELS[model]);
}

std::optional<textbook_verdict> textbook_verdict_of(const std::string& fault) {
    fault_value f;
    // A text that does not parse gives the same answer as a fault that is no memory fault.
    return fault_of_text(fault, f) ? textbook_verdict_of(f) : std::nullopt;
}

std::string memory_fault_model(const std::string& fault) {
    fault_value f;
    return fault_of_text(fault, f) ? memory_fault_model(f) : std::string();
}
