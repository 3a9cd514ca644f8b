// The coverage matrix as JUnit XML: one testcase per scenario, a failure for
// an outcome other than the expected one, an error for a run the bench
// could not make. A run with no expectation passes once it ran.
#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/junit_document.h"

std::string matrix_junit(const std::vector<campaign_result>& results) {
    junit_suite suite;
    suite.name = "testbench.campaign";
    for (const campaign_result& r : results) {
        junit_case c;
        c.classname = "campaign." + r.item.fault_class;
        c.name = r.item.name;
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
        suite.cases.push_back(std::move(c));
    }
    return junit_xml(suite);
}
