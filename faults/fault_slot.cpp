/*
 * Copies faults between a vector of fault values and the fixed-size list of a backplane slot. The
 * writer clears the list first and sets count after the entries are filled; the reader collects
 * the faults aside and hands them over once they have all passed, so out ends up complete or
 * empty.
 */
#include "faults/fault_slot.h"

static_assert(BP_FAULT_PARAMS == FAULT_MAX_PARAMS, "a slot's fault holds exactly a fault value's parameters");

std::string slot_faults_write(bp_fault_list& list, const std::vector<fault_value>& faults) {
    list = bp_fault_list{};
    if (faults.size() > BP_MAX_FAULTS)
        return std::to_string(faults.size()) + " faults, more than a slot holds (" + std::to_string(BP_MAX_FAULTS) + ")";
    for (std::size_t i = 0; i < faults.size(); ++i) {
        bp_fault& to = list.fault[i];
        to.kind = faults[i].kind;
        for (std::size_t k = 0; k < BP_FAULT_PARAMS; ++k)
            to.param[k] = faults[i].param[k];
    }
    list.count = static_cast<std::uint32_t>(faults.size());
    return "";
}

std::string slot_faults_read(const bp_fault_list& list, std::vector<fault_value>& out) {
    out.clear();
    // Read once, so the number checked against the limit is the number the loop runs to, even if
    // the list changes meanwhile.
    const std::uint32_t count = list.count;
    if (count > BP_MAX_FAULTS)
        return "the slot claims " + std::to_string(count) + " faults (it holds at most " + std::to_string(BP_MAX_FAULTS) + ")";
    std::vector<fault_value> faults;
    for (std::uint32_t i = 0; i < count; ++i) {
        const bp_fault& from = list.fault[i];
        const std::string which = "fault " + std::to_string(i + 1) + " of " + std::to_string(count) + ": ";
        if (from.zero[0] != 0 || from.zero[1] != 0 || from.zero[2] != 0)
            return which + "its unused bytes are not 0";
        fault_value f;
        f.kind = from.kind;
        for (std::size_t k = 0; k < BP_FAULT_PARAMS; ++k)
            f.param[k] = from.param[k];
        // Rejects an unknown kind here, before other functions use it as an index into the fault
        // table.
        if (std::string e = fault_problem(f); !e.empty())
            return which + e;
        faults.push_back(f);
    }
    out = std::move(faults);
    return "";
}
