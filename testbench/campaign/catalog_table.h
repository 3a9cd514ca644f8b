#pragma once
// The fault catalog as a table: one row per entry, the expected outcome in
// the short form of outcome_form.h. catalog.cpp makes the entries of it.
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/outcome_form.h"
#include "testbench/scenario/scenario.h"

// What an entry sets up: its fault, made in code and placed, and scenario
// file lines for the rest ("station master absent", "bound 30s").
struct catalog_setup {
    catalog_setup(const char* settings = "") : lines(settings) {}
    catalog_setup(fault_placement f) : fault(std::move(f)) {}
    catalog_setup(const char* settings, fault_placement f) : lines(settings), fault(std::move(f)) {}
    std::string lines; // without the last newline
    std::optional<fault_placement> fault;
};

struct catalog_row {
    std::string name;        // what --scenario takes
    std::string fault_class; // the matrix counts coverage by it: "buffer stuck-at", "network", ...
    std::string description; // what is broken, in words
    catalog_setup setup;     // applied to the default scenario
    outcome_form expect;
    std::string reason;      // why the outcome follows from the checks' algorithms
};

// Healthy first, then class by class.
const std::vector<catalog_row>& catalog_table();
