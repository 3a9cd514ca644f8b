// The kit beside the textbook March tests: per memory fault model, and for
// every escape of the kit.
#include <algorithm>
#include <array>
#include <string_view>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/textbook_tests.h"
#include "testbench/reports/reports.h"

namespace {

// Rounds to the nearest percent by adding half of whole before the integer division: 2 of 3 is
// (200 + 1) / 3 = 67, 1 of 8 is (100 + 4) / 8 = 13. With whole 0 the bare count comes back, which
// keeps the division from running on zero.
std::string share(std::size_t part, std::size_t whole) {
    const std::string count = std::to_string(part);
    if (whole == 0)
        return count;
    return count + " (" + std::to_string((part * 100 + whole / 2) / whole) + "%)";
}

// Pads on the right and never cuts, so a text wider than its column pushes the rest of the line to
// the right.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string catches(bool caught) { return caught ? "catches it" : "misses it"; }

} // namespace

// A run whose kind cannot be told is no escape. Neither is one that was expected to pass, or whose
// fault is "none", since passing is the right result there. A run without any expectation still
// counts if it names a fault.
bool kit_escape(const campaign_result& r) {
    const std::optional<outcome_kind> kind = observed_kind(r.observed);
    if (!kind || (*kind != outcome_kind::passes && *kind != outcome_kind::escapes))
        return false;
    return !(r.item.expect && r.item.expect->kind == outcome_kind::passes) && r.item.fault != "none";
}

// Tallies per model in an array parallel to MEMORY_FAULT_MODELS, so the rows come out in that
// list's order whatever the order of the runs.
std::vector<textbook_coverage> textbook_comparison(const campaign_runs& results) {
    std::array<textbook_coverage, MEMORY_FAULT_MODELS.size()> by_model{};
    for (std::size_t m = 0; m < MEMORY_FAULT_MODELS.size(); ++m)
        by_model[m].model = MEMORY_FAULT_MODELS[m];
    for (const campaign_result& r : results) {
        // Only runs that have both an observation and a textbook verdict are tallied, so the three
        // counts of a row share one denominator, runs.
        if (!r.observed.ran || !r.item.textbook)
            continue;
        const auto m = static_cast<std::size_t>(
            std::find(MEMORY_FAULT_MODELS.begin(), MEMORY_FAULT_MODELS.end(), r.item.memory_model) - MEMORY_FAULT_MODELS.begin());
        // std::find gives the end for a model outside the list, which makes m equal to size();
        // this must be ruled out before m indexes by_model.
        if (m == MEMORY_FAULT_MODELS.size())
            continue;
        textbook_coverage& row = by_model[m];
        ++row.runs;
        // An empty optional compares unequal to caught, so a run of unknown kind adds to runs but
        // not to the kit's count.
        row.kit += observed_kind(r.observed) == outcome_kind::caught ? 1u : 0u;
        row.march_c_minus += r.item.textbook->march_c_minus ? 1u : 0u;
        row.mats_plus += r.item.textbook->mats_plus ? 1u : 0u;
    }
    std::vector<textbook_coverage> rows;
    // Models without a run are left out, so the percentages printed from these rows never have a
    // zero denominator.
    for (const textbook_coverage& row : by_model)
        if (row.runs > 0)
            rows.push_back(row);
    return rows;
}

void print_textbook_comparison(std::FILE* out, const campaign_runs& results) {
    const std::vector<textbook_coverage> rows = textbook_comparison(results);
    if (!rows.empty()) {
        put_text(out, "\n" + wrap_text("Memory faults, the kit beside two textbook March tests on the same reference memory "
                                       "and addresses (solid 0x00/0xFF backgrounds; the 6801 tests cover the one cell the "
                                       "kit tests):",
                                       MATRIX_TEXT_WIDTH) +
                          "\n");
        // The column starts at the width of its heading and grows to the longest model name, so
        // heading and rows line up.
        std::size_t w_model = std::string("fault model").size();
        for (const textbook_coverage& t : rows)
            w_model = std::max(w_model, t.model.size());
        put_text(out, padded("fault model", w_model) + "  runs  kit          March C-     MATS+\n");
        for (const textbook_coverage& t : rows)
            put_text(out, padded(t.model, w_model) + "  " + padded(std::to_string(t.runs), 4) + "  " +
                              padded(share(t.kit, t.runs), 11) + "  " + padded(share(t.march_c_minus, t.runs), 11) + "  " +
                              share(t.mats_plus, t.runs) + "\n");
    }

    // Two passes, the widest name first, so that no escape is kept: a large
    // campaign has thousands.
    std::size_t escapes = 0;
    std::size_t w_name = 0;
    for (const campaign_result& r : results)
        if (kit_escape(r)) {
            ++escapes;
            w_name = std::max(w_name, r.item.name.size());
        }
    if (escapes == 0)
        return;
    put_text(out, "\nEscapes of the kit, and whether March C- would have caught them:\n\n");
    // The name and the verdict on one line, the fault below, as in the matrix.
    for (const campaign_result& r : results) {
        if (!kit_escape(r))
            continue;
        const std::optional<textbook_verdict>& t = r.item.textbook;
        const std::string verdict = t ? "March C- " + catches(t->march_c_minus) + ", MATS+ " + catches(t->mats_plus)
                                      : "no memory fault: no March test applies";
        put_text(out, "  " + padded(r.item.name, w_name) + "  " + verdict + "\n");
        // Six columns are kept back for the indent that the loop puts before each wrapped line.
        std::string fault = wrap_text(r.item.fault, MATRIX_TEXT_WIDTH - 6);
        // Each turn prints one line with its newline. The loop counts on wrap_text ending the last
        // line with a newline too: without one, find gives npos, end + 1 wraps to 0 and the walk
        // starts over.
        for (std::size_t at = 0; at < fault.size();) {
            const std::size_t end = fault.find('\n', at);
            put_text(out, "      " + fault.substr(at, end - at + 1));
            at = end + 1;
        }
    }
}
