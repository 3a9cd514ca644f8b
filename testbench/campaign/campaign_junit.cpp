// The coverage matrix as JUnit XML: one testcase per scenario, a failure for
// an outcome other than the expected one, an error for a run the bench
// could not make. A run with no expectation passes once it ran.
#include <sstream>

#include <pugixml.hpp>

#include "testbench/campaign/campaign.h"
#include "testbench/reports/reports.h"

using namespace sim;

std::string matrix_junit(const std::vector<campaign_result>& results) {
    int failures = 0, errors = 0;
    for (const campaign_result& r : results) {
        if (!r.observed.ran)
            ++errors;
        else if (!r.differences.empty())
            ++failures;
    }

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suites = doc.append_child("testsuites");
    pugi::xml_node suite = suites.append_child("testsuite");
    suite.append_attribute("name") = "testbench.campaign";
    suite.append_attribute("tests") = static_cast<unsigned>(results.size());
    suite.append_attribute("failures") = failures;
    suite.append_attribute("errors") = errors;

    for (const campaign_result& r : results) {
        pugi::xml_node tc = suite.append_child("testcase");
        const std::string classname = xml_safe("campaign." + r.item.fault_class);
        tc.append_attribute("classname") = classname.c_str();
        tc.append_attribute("name") = xml_safe(r.item.name).c_str();
        const std::string expected = r.item.expect ? expected_summary(*r.item.expect) : std::string("(observed only)");
        const std::string summary = "fault: " + r.item.fault + "\nexpected: " + expected +
                                    "\nobserved: " + observed_summary(r.observed) + "\n";
        if (r.matches() || (r.observed.ran && !r.item.expect)) {
            tc.append_child("system-out").text().set(xml_safe(summary).c_str());
            continue;
        }
        pugi::xml_node bad = tc.append_child(r.observed.ran ? "failure" : "error");
        const std::string message = r.observed.ran ? "expected " + expected + ", observed " + observed_summary(r.observed)
                                                   : "not run: " + r.observed.error;
        bad.append_attribute("message") = xml_safe(message).c_str();
        std::string body = summary;
        for (const std::string& d : r.differences)
            body += d + "\n";
        bad.text().set(xml_safe(body).c_str());
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
