#pragma once
// The fault catalog: named scenarios, each putting one fault (or none) into
// the bench, with the outcome that the kit's own algorithms lead us to
// expect: the board row that fails first and the message line under it, the
// rows left "not done", the master's row 20 where it tells something, or a
// run that waits for ever in one row, or a fault that escapes the kit, and
// why it must.
//
// Every expectation is worked out from what the checks do (which bytes they
// write and in which order, which answers they count, which waits they
// bound), never copied from a run: when the bench disagrees, one of the two
// is wrong and the campaign says where.
//
// The entries are written as a table (catalog_table.cpp); this is the
// catalog as the rest of the bench reads it. `testbench --scenario NAME`
// runs an entry; `testbench campaign` runs them all and compares
// (testbench/campaign/campaign.h).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testbench/campaign/expectation.h"
#include "testbench/scenario/scenario.h"

struct catalog_entry {
    std::string name;          // what --scenario takes: "buffer-stuck-0-first-pass"
    std::string fault_class;   // "buffer stuck-at", "network", ...
    std::string description;
    std::optional<fault_placement> fault; // its fault; none for an entry that breaks something else
    // What it breaks, as the reports say it: the fault as given
    // ("slave:buffer.stuck_bit:..."), or its scenario lines ("station master
    // absent", "cable absent"); "none".
    std::string broken;
    scenario run;              // the default scenario changed by it, named after it
    expected_outcome expect;
};

// Every entry, healthy first, then class by class.
const std::vector<catalog_entry>& fault_catalog_entries();

// The entry of that name, or nullptr.
const catalog_entry* find_catalog_entry(std::string_view name);

// The scenario an entry runs: its run, described.
scenario catalog_scenario(const catalog_entry& entry);

// As find_builtin_scenario, for the catalog's names; false if there is none.
bool find_catalog_scenario(std::string_view name, scenario& out);

// `testbench faults`: every catalog entry (name, class, fault, expected
// outcome, and why).
void print_catalog(std::FILE* out);
// `testbench faults --json`: the same entries ("scenarios": name, class,
// description, fault, and "expected" as a campaign report's run has it)
// and every fault kind --fault takes ("faults": name, description, and each
// parameter with its kind, its values as text and typed (min and max, or
// the words), its default or null, and its meaning), with the bench's version.
std::string catalog_json();
