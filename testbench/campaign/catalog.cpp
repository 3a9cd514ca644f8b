// The catalog's entries made from its table, and what the bench asks of them.
#include "testbench/campaign/catalog.h"

#include "testbench/campaign/catalog_table.h"
#include "testbench/scenario/scenarios.h"

namespace {

// Makes the catalog's entries from the table once, on the first request, and answers every lookup
// from that one list. To run an entry, its scenario lines go through the scenario file parser and
// the result takes the entry's description. The text that says what is broken is cut from the same
// lines, leaving out those that only set up the run.
catalog_entry entry_of(const catalog_row& row) {
    return {row.name, row.fault_class, row.description, row.scenario.empty() ? std::string() : row.scenario + "\n",
            spelled_out(row.expect, row.reason)};
}

std::vector<catalog_entry> entries_of_table() {
    std::vector<catalog_entry> entries;
    for (const catalog_row& row : catalog_table())
        entries.push_back(entry_of(row));
    return entries;
}

scenario_parse parsed(const catalog_entry& entry) {
    scenario_parse p = parse_scenario_file(entry.scenario_text, entry.name);
    p.result.description = entry.description;
    return p;
}

// A setting counts only as a whole word, with a blank or the line's end behind it; a longer word
// that merely begins like "at" is kept as a fault.
bool scenario_line_is_fault(std::string_view line) {
    for (std::string_view setting : {"bound", "seed", "name", "description", "reaction", "operator", "at", "after", "never"})
        if (line.substr(0, setting.size()) == setting && (line.size() == setting.size() || line[setting.size()] == ' '))
            return false;
    return !line.empty();
}

} // namespace

const std::vector<catalog_entry>& fault_catalog_entries() {
    static const std::vector<catalog_entry> entries = entries_of_table();
    return entries;
}

const catalog_entry* find_catalog_entry(std::string_view name) {
    for (const catalog_entry& e : fault_catalog_entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

scenario catalog_scenario(const catalog_entry& entry) { return parsed(entry).result; }

bool find_catalog_scenario(std::string_view name, scenario& out) {
    const catalog_entry* entry = find_catalog_entry(name);
    if (entry == nullptr)
        return false;
    scenario_parse p = parsed(*entry);
    // out is written only after a parse without error, so on false the caller's scenario is
    // unchanged.
    if (!p.error.empty())
        return false;
    out = std::move(p.result);
    return true;
}

std::string fault_text_of(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline needs the npos case: npos + 1 wraps to 0, which would hand
        // back the whole text and loop for ever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!scenario_line_is_fault(line))
            continue;
        constexpr std::string_view FAULT = "fault ";
        if (line.substr(0, FAULT.size()) == FAULT)
            line.remove_prefix(FAULT.size());
        if (!out.empty())
            out += "; ";
        out += line;
    }
    return out.empty() ? "none" : out;
}
