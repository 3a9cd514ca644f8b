// The coverage matrix as JUnit XML: one testcase per scenario, a failure for
// an outcome other than the expected one, an error for a run the bench
// could not make. A run with no expectation passes once it ran.
#include "testbench/campaign/campaign.h"
#include "testbench/reports/junit_document.h"

using namespace sim;

std::string matrix_junit(const std::vector<campaign_result>& results) {
    junit_suite suite;
    suite.name = "testbench.campaign";
    for (const campaign_result& r : results) {
        junit_case c;
        c.classname = "campaign." + r.item.fault_class;
        c.name = r.item.name;
        const std::string expected = r.item.expect ? expected_summary(*r.item.expect) : std::string("(observed only)");
        const std::string summary = "fault: " + r.item.fault + "\nexpected: " + expected +
                                    "\nobserved: " + observed_summary(r.observed) + "\n";
        if (r.matches() || (r.observed.ran && !r.item.expect)) {
            c.system_out = summary;
        } else {
            c.result = r.observed.ran ? junit_result::failure : junit_result::error;
            c.message = r.observed.ran ? "expected " + expected + ", observed " + observed_summary(r.observed)
                                       : "not run: " + r.observed.error;
            c.text = summary;
            for (const std::string& d : r.differences)
                c.text += d + "\n";
        }
        suite.cases.push_back(std::move(c));
    }
    return junit_xml(suite);
}
