#pragma once
// The fault catalog as a table: one row per entry, the expected outcome in
// the short form of outcome_form.h. catalog.cpp makes the entries of it.
#include <string>
#include <vector>

#include "testbench/campaign/outcome_form.h"

struct catalog_row {
    std::string name;        // what --scenario takes
    std::string fault_class; // the matrix counts coverage by it: "buffer stuck-at", "network", ...
    std::string description; // what is broken, in words
    std::string scenario;    // scenario file lines applied to the default scenario, without the last newline
    outcome_form expect;
    std::string reason;      // why the outcome follows from the checks' algorithms
};

// Healthy first, then class by class.
const std::vector<catalog_row>& catalog_table();
