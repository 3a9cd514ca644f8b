// The catalog's entries made from its table, and what the bench asks of them.
#include "testbench/campaign/catalog.h"

#include <cstdlib>

#include "testbench/campaign/catalog_table.h"
#include "testbench/scenario/scenarios.h"

namespace {

// Builds the catalog's entries from the rows of its table and looks them up by name. A row's
// scenario lines go through parse_scenario_file, then its fault, if it has one, is placed on the
// result, which gives a scenario ready to run. A row that fails either step aborts the program
// through misentered, so a lookup does not meet a half-made entry. The list is made on the first
// call that needs it.
[[noreturn]] void misentered(const catalog_row& row, const std::string& why) {
    std::fprintf(stderr, "fault catalog: %s: %s\n", row.name.c_str(), why.c_str());
    std::abort();
}

// Its scenario lines joined as one line: "station master absent".
std::string one_line(std::string lines) {
    // The search goes on from the replaced spot, which now holds "; ", so it moves forward each
    // time.
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at))
        lines.replace(at, 1, "; ");
    return lines;
}

catalog_entry entry_of(const catalog_row& row) {
    const catalog_setup& setup = row.setup;
    scenario_parse p = parse_scenario_file(setup.lines.empty() ? std::string() : setup.lines + "\n", row.name);
    if (!p.error.empty())
        misentered(row, p.error);
    p.result.description = row.description;
    if (setup.fault) {
        if (std::string e = place_fault(p.result, *setup.fault); !e.empty())
            misentered(row, e);
    }
    // A fault goes before the lines: a row with both is reported by its fault alone.
    const std::string broken = setup.fault ? setup.fault->given : setup.lines.empty() ? "none" : one_line(setup.lines);
    return {row.name, row.fault_class, row.description, setup.fault, broken, std::move(p.result),
            spelled_out(row.expect, row.reason)};
}

std::vector<catalog_entry> entries_of_table() {
    std::vector<catalog_entry> entries;
    for (const catalog_row& row : catalog_table())
        entries.push_back(entry_of(row));
    return entries;
}

} // namespace

const std::vector<catalog_entry>& fault_catalog_entries() {
    // Made once and const from then on, so the pointers find_catalog_entry returns stay good while
    // the program runs.
    static const std::vector<catalog_entry> entries = entries_of_table();
    return entries;
}

const catalog_entry* find_catalog_entry(std::string_view name) {
    for (const catalog_entry& e : fault_catalog_entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

scenario catalog_scenario(const catalog_entry& entry) { return entry.run; }

bool find_catalog_scenario(std::string_view name, scenario& out) {
    const catalog_entry* entry = find_catalog_entry(name);
    if (entry == nullptr)
        return false;
    out = entry->run;
    return true;
}
