// Counting a campaign's runs per fault class by what was observed.
#include <algorithm>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"

// Each run is tallied in one pass into the entry of its fault class, and the classes keep the
// order in which they first appear in the results. An empty campaign gives an empty vector.
std::vector<class_coverage> coverage_by_class(const campaign_runs& results) {
    std::vector<class_coverage> classes;
    for (const campaign_result& r : results) {
        auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const class_coverage& c) { return c.fault_class == r.item.fault_class; });
        if (it == classes.end()) {
            classes.push_back({});
            classes.back().fault_class = r.item.fault_class;
            // The push may have reallocated the vector, so the iterator is taken afresh before it
            // is dereferenced.
            it = classes.end() - 1;
        }
        class_coverage& c = *it;
        ++c.faults;
        if (const std::optional<textbook_verdict>& t = r.item.textbook) {
            ++c.memory_faults;
            c.march_c_minus += t->march_c_minus ? 1u : 0u;
            c.mats_plus += t->mats_plus ? 1u : 0u;
        }
        const run_standing standing = standing_of(r);
        // This comes before the outcome is sorted out, so a run that could not be made counts both
        // here and under bench_errors.
        if (standing == run_standing::not_as_expected || standing == run_standing::not_run)
            ++c.mismatches;
        const std::optional<outcome_kind> kind = observed_kind(r.observed);
        if (!kind) {
            ++c.bench_errors;
            continue;
        }
        switch (*kind) {
        case outcome_kind::caught: {
            ++c.caught;
            // observed_kind says caught only when a failed row exists, so the index cannot be -1.
            // A run with rows 5 and 6 both failed is credited to row 5 alone, which keeps the sum
            // of caught_by equal to caught.
            const std::string label(BOARD_ROWS[static_cast<std::size_t>(first_row(r.observed.rows, verdict::failed))].label);
            auto by = std::find_if(c.caught_by.begin(), c.caught_by.end(), [&](const auto& p) { return p.first == label; });
            if (by == c.caught_by.end())
                c.caught_by.emplace_back(label, 1);
            else
                ++by->second;
            break;
        }
        case outcome_kind::hangs:
            ++c.hangs;
            break;
        case outcome_kind::passes:
        case outcome_kind::escapes:
            // The observation cannot tell a healthy run from an escape, as both show every row
            // passed. The expectation decides, and a run without one counts as escaped.
            if (r.item.expect && r.item.expect->kind == outcome_kind::passes)
                ++c.passed;
            else
                ++c.escaped;
            break;
        }
    }
    for (class_coverage& c : classes) {
        // Labels were added in order of first catch; sorting by their index in BOARD_ROWS puts
        // them in board order.
        std::sort(c.caught_by.begin(), c.caught_by.end(), [](const auto& a, const auto& b) {
            int ia = 0, ib = 0;
            for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
                if (BOARD_ROWS[i].label == a.first)
                    ia = static_cast<int>(i);
                if (BOARD_ROWS[i].label == b.first)
                    ib = static_cast<int>(i);
            }
            return ia < ib;
        });
    }
    return classes;
}
