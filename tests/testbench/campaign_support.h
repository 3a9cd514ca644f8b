#pragma once
// What the campaign's tests share: observations made to order, catalog
// entries by name, and a stand-in for the bench that shows every scenario as
// its item expects (no station program involved).
#include <string>

#include <gtest/gtest.h>

#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/catalog.h"
#include "testbench/campaign/expectation.h"
#include "testbench/campaign/observation.h"
#include "testbench/scenario/scenario.h"

namespace campaign_support {

inline std::size_t at(int row) { return static_cast<std::size_t>(board_index(row)); }

// An observation of a run that halted with every row as given by the
// expectation, as if the bench had shown exactly that.
inline observed_outcome as_expected(const expected_outcome& e) {
    observed_outcome o;
    o.ran = true;
    o.end = e.kind == outcome_kind::hangs ? run_end::virtual_bound : run_end::slave_halted;
    o.rows = e.rows;
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        o.cells[i] = e.rows[i] == verdict::passed ? "passed" : e.rows[i] == verdict::failed ? "***  failed  ***" : "not done";
    o.message = e.message;
    o.master_row20 = e.master_row20;
    o.slave_screen.assign(24, "");
    for (const line_expectation& l : e.lines)
        o.slave_screen[static_cast<std::size_t>(l.row - 1)] = l.text;
    for (const cell_expectation& c : e.cells)
        o.cells[at(c.row)] = c.text;
    return o;
}

inline const catalog_entry& entry(const char* name) {
    const catalog_entry* e = find_catalog_entry(name);
    EXPECT_NE(e, nullptr) << name;
    return *e;
}

// What a random item of the default scenario expects, from its name
// ("random-007") and seed; nullopt for none (or no random item).
inline std::optional<expected_outcome> random_expectation(const scenario& s) {
    if (s.name.rfind("random-", 0) != 0)
        return std::nullopt;
    const std::size_t number = std::stoul(s.name.substr(7));
    return draw_random_faults(number, s.seed).back().expect;
}

// A bench that agrees with every expectation: a catalog scenario shows what
// its entry expects, a random one what was computed for it, and a random
// one with nothing computed is caught by the interrupt check (or passes,
// as its number is even or odd), so that observed-only runs differ.
inline observed_outcome agreeing_bench(const scenario& s) {
    if (const catalog_entry* e = find_catalog_entry(s.name))
        return as_expected(e->expect);
    if (std::optional<expected_outcome> e = random_expectation(s))
        return as_expected(*e);
    observed_outcome o = as_expected(entry("healthy").expect);
    if (s.name.back() % 2 == 0) {
        o.rows[at(12)] = verdict::failed;
        o.cells[at(12)] = "***  failed  ***";
    }
    return o;
}

} // namespace campaign_support
