// The matrix as text, in columns as wide as their widest cell.
#include <algorithm>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/reports.h"

namespace {

const char* match_text(run_standing s) {
    switch (s) {
    case run_standing::as_expected:
        return "yes";
    case run_standing::not_as_expected:
        return "NO";
    case run_standing::observed_only:
        return "-";
    case run_standing::not_run:
        return "ERROR";
    }
    return "ERROR";
}

std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string percent(std::size_t part, std::size_t whole) {
    if (whole == 0)
        return "-";
    return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

} // namespace

void print_matrix(std::FILE* out, const campaign_runs& results) {
    std::size_t w_name = std::string("scenario").size(), w_fault = std::string("fault").size();
    std::size_t w_expected = std::string("expected").size(), w_observed = std::string("observed").size();
    for (const campaign_result& r : results) {
        w_name = std::max(w_name, r.item.name.size());
        w_fault = std::max(w_fault, r.item.fault.size());
        w_expected = std::max(w_expected, expected_summary(r.item).size());
        w_observed = std::max(w_observed, observed_summary(r.observed).size());
    }
    put_text(out, "Coverage matrix: " + std::to_string(results.size()) + " scenarios\n\n");
    put_text(out, padded("scenario", w_name) + "  " + padded("fault", w_fault) + "  " + padded("expected", w_expected) + "  " +
                 padded("observed", w_observed) + "  match\n");
    for (const campaign_result& r : results)
        put_text(out, padded(r.item.name, w_name) + "  " + padded(r.item.fault, w_fault) + "  " + padded(expected_summary(r.item), w_expected) +
                     "  " + padded(observed_summary(r.observed), w_observed) + "  " + match_text(standing_of(r)) + "\n");

    std::size_t matched = 0, mismatches = 0, unexpected = 0, errors = 0;
    for (const campaign_result& r : results) {
        switch (standing_of(r)) {
        case run_standing::as_expected:
            ++matched;
            break;
        case run_standing::not_as_expected:
            ++mismatches;
            break;
        case run_standing::observed_only:
            ++unexpected;
            break;
        case run_standing::not_run:
            ++errors;
            break;
        }
    }
    if (mismatches + errors > 0) {
        put_text(out, "\nMismatches:\n");
        for (const campaign_result& r : results) {
            const run_standing s = standing_of(r);
            if (s != run_standing::not_as_expected && s != run_standing::not_run)
                continue;
            put_text(out, "  " + r.item.name + " (" + r.item.fault + "):\n");
            for (const std::string& d : r.differences)
                put_text(out, "      " + d + "\n");
        }
    }

    put_text(out, "\nCoverage per fault class (caught: a row failed; hangs: the run waits for ever in a row; escaped: a fault "
             "and every row passed):\n\n");
    const std::vector<class_coverage> classes = coverage_by_class(results);
    std::size_t w_class = std::string("class").size();
    for (const class_coverage& c : classes)
        w_class = std::max(w_class, c.fault_class.size());
    put_text(out, padded("class", w_class) + "  runs  caught        hangs  escaped  passes  caught by\n");
    for (const class_coverage& c : classes) {
        const std::size_t faulty = c.faults - c.passed - c.bench_errors;
        std::string by;
        for (const auto& [label, count] : c.caught_by)
            by += (by.empty() ? "" : ", ") + label + " " + std::to_string(count);
        put_text(out, padded(c.fault_class, w_class) + "  " + padded(std::to_string(c.faults), 4) + "  " +
                     padded(std::to_string(c.caught) + " (" + percent(c.caught, faulty) + ")", 12) + "  " +
                     padded(std::to_string(c.hangs), 5) + "  " + padded(std::to_string(c.escaped), 7) + "  " +
                     padded(std::to_string(c.passed), 6) + "  " + (by.empty() ? "-" : by) + "\n");
    }
    put_text(out, "\n" + std::to_string(results.size()) + " scenarios: " + std::to_string(matched) + " as expected, " +
                 std::to_string(mismatches) + " not as expected, " + std::to_string(errors) + " not run" +
                 (unexpected > 0 ? ", " + std::to_string(unexpected) + " observed only" : std::string()) + "\n");
}
