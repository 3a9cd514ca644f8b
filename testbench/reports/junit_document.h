#pragma once
// A JUnit XML document as CI systems read it: one <testsuites> holding one
// <testsuite> of testcases, each passed, failed, in error or skipped, and
// the suite's <properties>. The bench's two
// JUnit reports (one run, a whole campaign) fill in a junit_suite and have it
// written here, so that both keep one shape.
//
// Every name, attribute and text goes through xml_safe on its way in: a
// caller hands over what it has, console bytes included.
//
// The suite's counts come from its cases: tests is their number, failures
// the cases failed, skipped the cases skipped, errors the cases in error plus
// one for an error of the suite itself (the bench failing around its cases),
// which stands in the suite's <system-err>.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/clock.h"

enum class junit_result : std::uint8_t { passed, failure, error, skipped };

struct junit_case {
    std::string classname;
    std::string name;
    junit_result result = junit_result::passed;
    std::string message;    // failure, error or skipped: its message attribute (skipped: the reason)
    std::string type;       // failure or error: its type attribute, "" for none
    std::string text;       // failure or error: the element's text
    std::string system_out; // the case's <system-out>, "" for none
    std::optional<sim::vtime> time; // its time attribute in virtual seconds, so that a report repeats; none when nullopt
};

struct junit_property {
    std::string name;
    std::string value;
};

struct junit_suite {
    std::string name;
    std::vector<junit_property> properties; // the suite's <properties>, none when empty
    std::optional<sim::vtime> time; // the suite's time attribute in seconds; none when nullopt
    std::vector<junit_case> cases;
    std::string error;              // the suite's own error, "" when none
};

// The document: XML declaration, <testsuites>, the suite, indented by two.
std::string junit_xml(const junit_suite& suite);

// The same document for a suite too large to hold, written case by case:
// the suite's head carries the counts, so the caller gives them (tests, the
// cases failed, the cases in error; the suite's own error is counted here,
// as junit_xml counts it). The suite's cases are not read: next fills in
// one case at a time and says false after the last.
struct junit_counts {
    std::size_t tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
};
void write_junit_xml(std::ostream& out, const junit_suite& suite, const junit_counts& counts,
                     const std::function<bool(junit_case&)>& next);

// Text made fit for XML 1.0: control characters other than tab, line feed
// and carriage return dropped, bytes that are not UTF-8 replaced by U+FFFD.
// Made safe twice, a text stays as it was made safe once.
std::string xml_safe(std::string_view text);
