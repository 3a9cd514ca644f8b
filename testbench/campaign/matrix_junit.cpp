// The coverage matrix as JUnit XML: one testcase per scenario, a failure for
// an outcome other than the expected one, an error for a run the bench
// could not make. A run with no expectation passes once it ran. A campaign
// stopped before its end is an error of the suite itself.
#include <sstream>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/junit_document.h"

namespace {

junit_case case_of(const campaign_result& r) {
    junit_case c;
    c.classname = "campaign." + r.item.fault_class;
    c.name = r.item.name;
    if (r.observed.ran)
        c.time = r.observed.duration; // virtual: the same campaign gives the same report
    const std::string expected = expected_summary(r.item);
    const std::string observed = observed_summary(r.observed);
    std::string summary = "fault: " + r.item.fault + "\nexpected: " + expected + "\nobserved: " + observed + "\n";
    if (r.item.textbook)
        summary += std::string("textbook: March C- ") + (r.item.textbook->march_c_minus ? "catches" : "misses") +
                   " it, MATS+ " + (r.item.textbook->mats_plus ? "catches" : "misses") + " it\n";
    switch (standing_of(r)) {
    case run_standing::as_expected:
    case run_standing::observed_only:
        c.system_out = summary;
        break;
    case run_standing::not_as_expected:
        c.result = junit_result::failure;
        c.message = "expected " + expected + ", observed " + observed;
        break;
    case run_standing::not_run:
        c.result = junit_result::error;
        c.message = "not run: " + r.observed.error;
        break;
    }
    if (c.result != junit_result::passed) {
        c.text = summary;
        for (const std::string& d : r.differences)
            c.text += d + "\n";
    }
    return c;
}

} // namespace

void write_matrix_junit(std::ostream& out, const campaign_runs& results, const matrix_notes& notes) {
    junit_suite suite;
    suite.name = "testbench.campaign";
    if (!notes.stopped.empty())
        suite.error = "the campaign was " + notes.stopped + " with " + std::to_string(results.size()) + " of its " +
                      std::to_string(notes.planned) + " runs finished; the runs it did not finish are not in this report";
    junit_counts counts;
    counts.tests = results.size();
    for (const campaign_result& r : results) {
        const run_standing s = standing_of(r);
        if (s == run_standing::not_as_expected)
            ++counts.failures;
        else if (s == run_standing::not_run)
            ++counts.errors;
    }
    auto at = results.begin();
    write_junit_xml(out, suite, counts, [&](junit_case& c) {
        if (at == results.end())
            return false;
        c = case_of(*at);
        ++at;
        return true;
    });
}

std::string matrix_junit(const campaign_runs& results) {
    std::ostringstream out;
    write_matrix_junit(out, results);
    return out.str();
}
