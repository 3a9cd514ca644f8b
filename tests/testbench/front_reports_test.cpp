// The reports, each made from a run_record built in the test: the plain
// summary, the JSON report, the JUnit XML, the asciicast recording and the
// trace file with its digest.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "tests/testbench/front_screens.h"
#include "tests/testbench/trace_records.h"
#include "testbench/reports/junit_document.h"
#include "testbench/reports/reports.h"

using namespace sim;

using namespace front_test;

namespace {

// A slave console in which the checks pass up to the network echo test, which fails and stops the
// run. Row 4 ends as "completed" where the later rows end as "passed", yet the reports call both
// "passed". Row 8 is left out because it yields no verdict, and the rows below 11 get no status,
// so they come out as "not done". Several tests below expect exactly this mix: six passed, one
// failed, three not done.
std::string failed_echo_bytes() {
    std::string s = board_bytes() + status_bytes(4, COMPLETED);
    for (const int row : {5, 6, 7, 9})
        s += status_bytes(row, PASSED);
    // Written by hand because the verdict is followed by more text on the same row. The reports
    // must still reduce "passed  -  firmware version number 2B" to a plain "passed" for the card
    // firmware.
    s += go(10, STATUS_COLUMN) + "\x1bK" + "passed  -  firmware version number 2B";
    // Row 11 gets two statuses in turn, and the later one has to win: the verdict is "failed", not
    // "testing".
    s += status_bytes(11, TESTING) + status_bytes(11, FAILED) + message_bytes("no other station found", false);
    s += go(BANNER_ROW, 1) + std::string(TEXT_STOPPED_BANNER) + "\n";
    return s;
}

// Everything written to f, which is then closed.
std::string written_to(std::FILE* f) {
    // The report has just been written through the same stream, so its position is at the end;
    // without the rewind the loop would read nothing.
    std::rewind(f);
    std::string text;
    // c stays an int so that EOF can be told from a byte 0xFF; it is narrowed to char once the end
    // has been ruled out.
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
        text.push_back(static_cast<char>(c));
    // The stream comes from tmpfile, so closing it also deletes the file. The caller must not
    // touch f afterwards.
    std::fclose(f);
    return text;
}

// Runs a printer against a temporary file and returns what it wrote. With screens set the text
// holds both stations' screens before the summary; without it the text starts at the verdicts
// heading, which the test of the report's first lines relies on.
std::string plain_of(const run_record& r, bool screens) {
    std::FILE* f = std::tmpfile();
    if (screens)
        print_plain_report(f, r);
    else
        print_plain_summary(f, r);
    return written_to(f);
}

// --- plain --------------------------------------------------------------

TEST(plain_report, screens_then_one_line_per_row) {
    run_record r = record_of(failed_echo_bytes(), master_board_bytes());
    r.slave_halted_at = 4 * VT_S; // the run settled a second after the halt
    const std::string text = plain_of(r, true);
    // The console bytes that went in are full of escape sequences, so this holds only if the
    // screens are printed as rendered rows and not as the recorded bytes.
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "an escape sequence in the plain output";
    const std::size_t slave = text.find("==== slave ====\n");
    const std::size_t master = text.find("==== master ====\n");
    ASSERT_NE(slave, std::string::npos) << text;
    ASSERT_NE(master, std::string::npos) << text;
    EXPECT_LT(slave, master);
    EXPECT_NE(text.find(std::string(SLAVE_BANNER)), std::string::npos);
    // 37 blanks put the label at column 38, where it stands on the master's screen. The newline
    // straight after IDLE also shows that trailing blanks are cut from a screen row.
    EXPECT_NE(text.find("                                     IDLE\n"), std::string::npos) << "the master's IDLE label on its own row";
    // One block is compared as a whole, so the order of the rows and the width of the label column
    // are checked as well as the words. The halt at 4 s and the duration of 5 s are separate lines
    // because the run goes on after the slave stops.
    const char* expected_summary = "Program initialisation    passed\n"
                                   "Buffer ram data test      passed\n"
                                   "Buffer ram address test   passed\n"
                                   "6801 ram address test     passed\n"
                                   "Dip switch test           passed\n"
                                   "Card firmware             passed\n"
                                   "Network echo test         failed\n"
                                   "Interrupt test            not done\n"
                                   "Transmission test         not done\n"
                                   "Reception test            not done\n"
                                   "Message line              \"no other station found\"\n"
                                   "Slave halted at           4.000000 s\n"
                                   "Virtual duration          5.000000 s\n"
                                   "Result                    a check failed or was not done\n";
    EXPECT_NE(text.find(expected_summary), std::string::npos) << text;
}

TEST(plain_report, a_bench_error_is_told) {
    // Row 9 is left at "testing", which must be reported as such and not as "not done" or
    // "failed".
    run_record r = record_of(board_bytes() + status_bytes(4, COMPLETED) + status_bytes(9, TESTING), master_board_bytes());
    r.end = run_end::virtual_bound;
    r.error = "the run passed its bound of 300 s of virtual time";
    const std::string text = plain_of(r, false);
    EXPECT_NE(text.find("Dip switch test           testing\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Bench error               the run passed its bound of 300 s of virtual time\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Slave halted at"), std::string::npos) << "no halt, no instant of it\n" << text;
    // Once the run itself has gone wrong, this result replaces the one about a failed check, even
    // though some rows did not pass either.
    EXPECT_NE(text.find("Result                    the bench could not run the scenario\n"), std::string::npos) << text;
}

TEST(plain_report, says_what_ran_and_ends_with_the_first_failure) {
    run_record r = record_of(failed_echo_bytes(), master_board_bytes());
    r.setup.description = "two healthy machines";
    // A fault holds where it came from, the text as it was given and its full form. The report
    // leads with the full form and puts the origin in brackets: the given text is repeated for one
    // from the command line, while one from the scenario just says so. The escape byte sits in the
    // given text, which is therefore the part that must be made printable.
    r.setup.faults = {{"--fault", "master:irq.dead\x1b[2J", "master:irq.dead"},
                      {"scenario", "link.cut", "cable:link.cut:direction=both"}};
    r.setup.seed = 7;
    r.setup.op = "scripted steps.txt";
    // The arguments are printed as one line that keeps their boundaries: "my file.txt" has a blank
    // and is put in single quotes, while "testbench" and "--scenario" stay bare. The escape byte
    // becomes the four characters \x1B.
    r.setup.command_line = {"testbench", "--fault", "master:irq.dead\x1b[2J", "--scenario", "my file.txt"};
    const std::string text = plain_of(r, false);
    const char* expected_head = "==== verdicts (scenario default) ====\n"
                                "Scenario                  default: two healthy machines\n"
                                "Fault                     master:irq.dead (--fault master:irq.dead\\x1B[2J)\n"
                                "Fault                     cable:link.cut:direction=both (from the scenario)\n"
                                "Seed                      7\n"
                                "Operator                  scripted steps.txt\n";
    // rfind with a start of 0 can match at position 0 alone, so this asks whether the text begins
    // with the expected lines. A plain find would also accept them further down.
    EXPECT_EQ(text.rfind(expected_head, 0), 0u) << text;
    EXPECT_NE(text.find("Bench                     testbench " + std::string(BENCH_VERSION) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Command line              testbench --fault 'master:irq.dead\\x1B[2J' --scenario 'my file.txt'\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a byte of the user's input reached the output raw";
    // The first failure must be the very last line, so that it is what remains visible at the end
    // of a long output. The comparison takes the tail of the text, newline included, and anything
    // printed after it would fail the test.
    const std::string last = "First failure             Network echo test failed: \"no other station found\"\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
}

// One way for a run to end and the sentence first_failure_text must give for it. An empty error
// means that the bench had nothing to report, and an empty says means that there is no failure to
// name.
struct first_failure_case {
    const char* name;
    std::string slave_bytes;
    run_end end;
    const char* error;
    const char* says;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failing case is then shown by its name instead of a dump of the object's bytes.
void PrintTo(const first_failure_case& c, std::ostream* os) { *os << c.name; }

class first_failure : public testing::TestWithParam<first_failure_case> {};

TEST_P(first_failure, names_the_first_row_that_did_not_pass) {
    run_record r = record_of(GetParam().slave_bytes, master_board_bytes());
    r.end = GetParam().end;
    r.error = GetParam().error;
    EXPECT_EQ(first_failure_text(r), GetParam().says);
}

// The sentence depends on the state of the first row that did not pass. A failed row quotes the
// message line or says that it is empty; a row still testing or not done has no message of its
// own, so the run's error follows the colon. The cases about row 5 first complete row 4, since
// otherwise "Program initialisation" would be named instead.
INSTANTIATE_TEST_SUITE_P(
    rows, first_failure,
    testing::Values(
        first_failure_case{"all_passed", all_passed_bytes(), run_end::slave_halted, "", ""},
        first_failure_case{"failed_with_its_message", failed_echo_bytes(), run_end::slave_halted, "",
                           "Network echo test failed: \"no other station found\""},
        first_failure_case{"failed_without_a_message", board_bytes() + status_bytes(4, COMPLETED) + status_bytes(5, FAILED),
                           run_end::slave_halted, "", "Buffer ram data test failed (the message line is empty)"},
        first_failure_case{"still_testing_at_the_bound", board_bytes() + status_bytes(4, COMPLETED) + status_bytes(5, TESTING),
                           run_end::virtual_bound, "the run passed its bound",
                           "Buffer ram data test was still testing when the run ended: the run passed its bound"},
        first_failure_case{"never_started", "", run_end::station_failed, "the slave crashed",
                           "Program initialisation was not done: the slave crashed"}),
    [](const testing::TestParamInfo<first_failure_case>& i) { return std::string(i.param.name); });

// --- JSON ---------------------------------------------------------------

TEST(json_report, has_every_key_with_the_board_read_off_the_screen) {
    // Virtual time counts nanoseconds and the report gives whole microseconds. The odd 900 ns show
    // that the remainder is cut and not rounded: 12'345'678'900 becomes 12'345'678, where rounding
    // would give 12'345'679.
    run_record r = record_of(failed_echo_bytes(), master_board_bytes(), 12'345'678'900);
    r.slave_halted_at = 11'345'678'900;
    // One trace record makes the digest compared below that of real content rather than that of an
    // empty trace.
    r.trace.push_back(traced(VT_US, 1, 0, trace_device::sio, trace_kind::sio_sent, 0x60, 0x58));
    const nlohmann::json j = nlohmann::json::parse(json_report(r));
    for (const char* key : {"scenario", "description", "faults", "seed", "operator", "bench_version", "command_line", "verdicts",
                            "message_line", "slave_screen", "master_screen", "slave_halted_us", "virtual_time_us",
                            "trace_sha256", "exit_status", "error", "first_failure"})
        EXPECT_TRUE(j.contains(key)) << "no key \"" << key << "\" in\n" << j.dump(2);
    EXPECT_EQ(j["scenario"], "default");
    ASSERT_EQ(j["verdicts"].size(), 10u);
    EXPECT_EQ(j["verdicts"]["Program initialisation"], "passed");
    EXPECT_EQ(j["verdicts"]["Card firmware"], "passed");
    EXPECT_EQ(j["verdicts"]["Network echo test"], "failed");
    EXPECT_EQ(j["verdicts"]["Reception test"], "not done");
    EXPECT_EQ(j["message_line"], "no other station found");
    ASSERT_EQ(j["slave_screen"].size(), 24u);
    ASSERT_EQ(j["master_screen"].size(), 24u);
    // The arrays count from 0 and the screen from 1, so index 3 is row 4 and index 9 is row 10.
    // The screen keeps the word "completed" that the station wrote, while the verdict for the same
    // row reads "passed".
    EXPECT_EQ(j["slave_screen"][3], "Program initialisation    completed");
    EXPECT_EQ(j["master_screen"][9], "                                     IDLE");
    EXPECT_EQ(j["virtual_time_us"], 12'345'678u) << "the end of the run";
    EXPECT_EQ(j["slave_halted_us"], 11'345'678u) << "the slave's halt, a second before the end";
    // A slave that did not halt must give null. Written as a number, VT_NEVER would look like a
    // real instant to a reader of the JSON.
    run_record not_halted = r;
    not_halted.slave_halted_at = VT_NEVER;
    not_halted.end = run_end::virtual_bound;
    EXPECT_TRUE(nlohmann::json::parse(json_report(not_halted))["slave_halted_us"].is_null());
    EXPECT_EQ(j["trace_sha256"], trace_sha256(r));
    EXPECT_EQ(j["trace_sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(j["exit_status"], 1);
    EXPECT_EQ(j["error"], "");
}

TEST(json_report, bytes_that_are_not_utf8_are_replaced_not_thrown_on) {
    // A pty read can end in the middle of a character; a station can write any byte.
    run_record r = record_of(all_passed_bytes(), master_board_bytes());
    // A lone lead byte turns into one U+FFFD, and the two bytes below, which can start no
    // character, into one each. The JSON library throws on invalid UTF-8 when it writes with its
    // default settings, so a string that skips the replacement would lose the whole report.
    r.scenario = "half \xC3";
    r.error = "stopped at \xFF\xFE here";
    r.end = run_end::station_failed;
    // Nothing below looks at this text; it is here so that a cut character in a station's last
    // activity is also shown not to make the report throw.
    r.stations[0].last_activity = "wrote \xE2\x82";
    std::string text;
    ASSERT_NO_THROW(text = json_report(r));
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["scenario"], "half \xEF\xBF\xBD");
    EXPECT_EQ(j["error"], "stopped at \xEF\xBF\xBD\xEF\xBF\xBD here");
    // The checks all passed on the screen, yet the status is 2, because a station failure outranks
    // the verdicts. The neighbouring tests give the other two values: 1 for a failed check and 0
    // for a run that passed.
    EXPECT_EQ(j["exit_status"], 2);
    EXPECT_EQ(j["verdicts"]["Reception test"], "passed");
}

TEST(json_report, a_run_without_master_has_a_blank_master_screen) {
    run_record r = record_of(all_passed_bytes(), "");
    // The slave is at index 0 and the master at index 1, so this drops the master. The report must
    // still give 24 empty rows, so that a reader can index the master's screen without first
    // asking whether there was one.
    r.stations.pop_back();
    const nlohmann::json j = nlohmann::json::parse(json_report(r));
    ASSERT_EQ(j["master_screen"].size(), 24u);
    for (const auto& line : j["master_screen"])
        EXPECT_EQ(line, "");
    EXPECT_EQ(j["exit_status"], 0);
}

// --- JUnit --------------------------------------------------------------

TEST(junit_report, one_testcase_per_row_with_the_failure_and_the_rows_not_done_skipped) {
    const std::string xml = junit_report(record_of(failed_echo_bytes(), master_board_bytes()));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    // pugixml returns a null handle for a child or attribute that is absent, and its value reads
    // as an empty string. Chained lookups therefore need no checks between them: a missing element
    // shows up as a failed comparison and not as a crash.
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_STREQ(suite.attribute("tests").value(), "10");
    EXPECT_STREQ(suite.attribute("failures").value(), "1") << "only the echo check failed:\n" << xml;
    EXPECT_STREQ(suite.attribute("skipped").value(), "3") << "the three checks after it never ran:\n" << xml;
    EXPECT_STREQ(suite.attribute("errors").value(), "0") << xml;
    std::vector<std::string> names;
    for (const pugi::xml_node tc : suite.children("testcase"))
        names.emplace_back(tc.attribute("name").value());
    EXPECT_EQ(names, (std::vector<std::string>{"Program initialisation", "Buffer ram data test", "Buffer ram address test",
                                               "6801 ram address test", "Dip switch test", "Card firmware", "Network echo test",
                                               "Interrupt test", "Transmission test", "Reception test"}));
    const pugi::xml_node echo = suite.find_child_by_attribute("testcase", "name", "Network echo test");
    EXPECT_STREQ(echo.child("failure").attribute("message").value(), "failed: no other station found");
    const pugi::xml_node rx = suite.find_child_by_attribute("testcase", "name", "Reception test");
    EXPECT_TRUE(rx.child("failure").empty()) << "a row not done did not fail:\n" << xml;
    // A skipped row carries the sentence about the first failure, so it explains itself when a
    // viewer shows it alone. The quotes around the message belong to that sentence; the failure
    // element above has the message without them.
    EXPECT_STREQ(rx.child("skipped").attribute("message").value(),
                 "not done, the run stopped before it: Network echo test failed: \"no other station found\"");
    EXPECT_TRUE(suite.find_child_by_attribute("testcase", "name", "Card firmware").child("failure").empty());
}

// Each check's testcase takes the virtual time its row spent from
// " testing ...." to its verdict; a row never begun took none.
TEST(junit_report, times_each_check_in_virtual_seconds_from_testing_to_its_verdict) {
    // Rows 5 and 6 each get a start and a verdict in separate chunks: 3.5 s - 2 s gives 1.500000
    // and 4.25 s - 4 s gives 0.250000. Row 4 completes without having shown "testing", so there is
    // no start to measure from and its time is zero.
    const std::vector<console_chunk> chunks = {
        {1 * VT_S, board_bytes() + status_bytes(4, COMPLETED)},
        {2 * VT_S, status_bytes(5, TESTING)},
        {3 * VT_S + 500 * VT_MS, status_bytes(5, PASSED)},
        {4 * VT_S, status_bytes(6, TESTING)},
        {4 * VT_S + 250 * VT_MS, status_bytes(6, FAILED) + message_bytes("buffer address error", false)},
    };
    std::string all;
    for (const console_chunk& c : chunks)
        all += c.bytes;
    // The joined bytes build the record, then the timed chunks replace the slave's console. Both
    // must hold the same output, or the verdicts and the times could describe different runs.
    run_record r = record_of(all, master_board_bytes(), 6 * VT_S);
    r.stations[0].console = chunks;
    pugi::xml_document doc;
    const std::string xml = junit_report(r);
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    std::map<std::string, std::string> times;
    for (const pugi::xml_node tc : doc.child("testsuites").child("testsuite").children("testcase"))
        times[tc.attribute("name").as_string()] = tc.attribute("time").as_string();
    // Comparing whole maps also catches a row that is missing or one too many, which looking up
    // single names would not.
    const std::map<std::string, std::string> expected = {
        {"Program initialisation", "0.000000"}, {"Buffer ram data test", "1.500000"}, {"Buffer ram address test", "0.250000"},
        {"6801 ram address test", "0.000000"},  {"Dip switch test", "0.000000"},      {"Card firmware", "0.000000"},
        {"Network echo test", "0.000000"},      {"Interrupt test", "0.000000"},       {"Transmission test", "0.000000"},
        {"Reception test", "0.000000"}};
    EXPECT_EQ(times, expected) << xml;
}

TEST(junit_report, control_characters_are_stripped) {
    run_record r = record_of(board_bytes() + status_bytes(4, COMPLETED) + status_bytes(5, FAILED), master_board_bytes());
    // Control characters vanish without a trace, while the broken character at the end leaves a
    // U+FFFD. The expected suite name below shows both, behind the prefix "testbench." that the
    // report adds.
    r.scenario = "bell\x07 and\x01 nul-less \xC3";
    r.end = run_end::station_failed;
    // Just the escape byte goes, so the rest of the sequence stays behind as the text "[31m". The
    // tab is kept because XML 1.0 allows it; 0x7F is dropped although XML 1.0 would allow that
    // too.
    r.error = "master crashed:\x1b[31m vector\x0c into\tnowhere\x7f";
    const std::string xml = junit_report(r);
    for (const char c : xml) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would count as
        // below 0x20; the cast prevents that.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 ? b != 0x7F : (b == '\n' || b == '\t' || b == '\r')) << "byte 0x" << std::hex << int{b} << " in\n" << xml;
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_STREQ(suite.attribute("name").value(), "testbench.bell and nul-less \xEF\xBF\xBD");
    EXPECT_STREQ(suite.child("system-err").text().get(), "master crashed:[31m vector into\tnowhere");
    EXPECT_STREQ(suite.attribute("errors").value(), "1");
}

TEST(xml_safe, keeps_good_utf8_and_replaces_bad) {
    EXPECT_EQ(xml_safe("caf\xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80"), "caf\xC3\xA9 \xE2\x94\x82 \xF0\x9F\x98\x80");
    // Bad input is replaced byte by byte and not sequence by sequence: two bytes here give two
    // U+FFFD, and the three of the surrogate below give three.
    EXPECT_EQ(xml_safe("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "an overlong form is not UTF-8";
    EXPECT_EQ(xml_safe("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "a surrogate is not UTF-8";
    // U+FFFF is well-formed UTF-8, so it is removed like a control character and not replaced. The
    // literal is split because b is a hex digit and would otherwise be read as part of the escape
    // before it.
    EXPECT_EQ(xml_safe("a\xEF\xBF\xBF" "b"), "ab") << "U+FFFF is not an XML character";
    // The length is given because a string made from the bare literal would end at the zero byte
    // and never test it.
    EXPECT_EQ(xml_safe(std::string("a\0b", 3)), "ab");
}

// --- the JUnit document -------------------------------------------------

struct junit_count_case {
    // The expected counts are strings because they are compared with attribute values, which are
    // text. An empty suite_error stands for a suite without one.
    const char* name;
    std::vector<junit_result> results;
    const char* suite_error;
    const char* tests;
    const char* failures;
    const char* errors;
};

void PrintTo(const junit_count_case& c, std::ostream* os) { *os << c.name; }

class junit_counts : public testing::TestWithParam<junit_count_case> {};

// Checks the counts twice, against the table and against the elements really present, so that the
// attributes cannot drift from the content. The suite's own error adds one to errors but has no
// testcase; it appears as <system-err>, which is why the element count below adds it by hand.
TEST_P(junit_counts, come_from_the_cases_and_the_suite_error) {
    const junit_count_case& c = GetParam();
    junit_suite suite;
    suite.name = "counted";
    suite.error = c.suite_error;
    for (const junit_result r : c.results) {
        junit_case tc;
        tc.name = "case " + std::to_string(suite.cases.size());
        tc.result = r;
        suite.cases.push_back(tc);
    }
    const std::string xml = junit_xml(suite);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    const pugi::xml_node s = doc.child("testsuites").child("testsuite");
    EXPECT_STREQ(s.attribute("tests").value(), c.tests) << xml;
    EXPECT_STREQ(s.attribute("failures").value(), c.failures) << xml;
    EXPECT_STREQ(s.attribute("errors").value(), c.errors) << xml;
    std::size_t failures = 0, errors = 0;
    for (const pugi::xml_node tc : s.children("testcase")) {
        failures += tc.child("failure") ? 1u : 0u;
        errors += tc.child("error") ? 1u : 0u;
    }
    EXPECT_EQ(std::to_string(failures), c.failures) << "<failure> elements in\n" << xml;
    EXPECT_EQ(std::to_string(errors + (*c.suite_error != '\0' ? 1u : 0u)), c.errors) << "<error> elements in\n" << xml;
    EXPECT_EQ(!s.child("system-err").empty(), *c.suite_error != '\0') << xml;
}

constexpr junit_result JP = junit_result::passed;
constexpr junit_result JF = junit_result::failure;
constexpr junit_result JE = junit_result::error;

// The mixed row holds two failures and three errors among six cases, numbers that differ so that
// swapped counters would show. In the last row two case errors and the suite's error make three,
// while tests stays at 2 because the suite's error is not a case.
const junit_count_case JUNIT_COUNTS[] = {
    {"empty_suite", {}, "", "0", "0", "0"},
    {"all_passed", {JP, JP, JP}, "", "3", "0", "0"},
    {"failures_and_errors_apart", {JF, JP, JE, JF, JE, JE}, "", "6", "2", "3"},
    {"suite_error_counts_one", {JF, JP}, "station crashed", "2", "1", "1"},
    {"suite_error_beside_case_errors", {JE, JE}, "station crashed", "2", "0", "3"},
};

INSTANTIATE_TEST_SUITE_P(suites, junit_counts, testing::ValuesIn(JUNIT_COUNTS),
                         [](const testing::TestParamInfo<junit_count_case>& row) { return std::string(row.param.name); });

// Every field a caller fills in comes out as xml_safe made it, markup
// escaped and nothing that XML 1.0 cannot hold.
TEST(junit_document, every_text_and_attribute_is_made_safe) {
    // One string with each kind of trouble: markup characters, control bytes, a lone lead byte, a
    // good three-byte character, a tab and 0x7F. The fields get different words in front of it, so
    // that a value written to the wrong place is noticed too.
    const std::string nasty = "a<b & \"c\"\x07\x1b[1m \xC3 \xE2\x94\x82\tend\x7f";
    junit_suite suite;
    suite.name = "suite " + nasty;
    suite.error = "error " + nasty;
    junit_case failed;
    failed.classname = "class " + nasty;
    failed.name = "name " + nasty;
    failed.result = junit_result::failure;
    failed.message = "message " + nasty;
    failed.type = "type " + nasty;
    // The newline is tried in the element's text and not in an attribute, where XML parsers turn a
    // literal line break into a blank.
    failed.text = "text " + nasty + "\nsecond line";
    junit_case passed;
    passed.name = "passed";
    passed.system_out = "out " + nasty;
    suite.cases = {failed, passed};

    const std::string xml = junit_xml(suite);
    for (const char c : xml) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 ? b != 0x7F : (b == '\n' || b == '\t' || b == '\r')) << "byte 0x" << std::hex << int{b} << " in\n" << xml;
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    const pugi::xml_node s = doc.child("testsuites").child("testsuite");
    const std::string safe = xml_safe(nasty);
    // Pins the safe form to a literal first. The checks below compare with xml_safe's own result
    // and could not notice if that function were wrong. Markup characters are still bare here,
    // since escaping them is left to the writing of the XML.
    EXPECT_EQ(safe, "a<b & \"c\"[1m \xEF\xBF\xBD \xE2\x94\x82\tend");
    // The tab inside the name has to survive as well. The parser reads a literal tab in an
    // attribute as a blank, so this holds only if it was written as a character reference.
    EXPECT_EQ(s.attribute("name").value(), "suite " + safe);
    EXPECT_EQ(s.child("system-err").text().get(), "error " + safe);
    const pugi::xml_node tc = s.child("testcase");
    EXPECT_EQ(tc.attribute("classname").value(), "class " + safe);
    EXPECT_EQ(tc.attribute("name").value(), "name " + safe);
    EXPECT_EQ(tc.child("failure").attribute("message").value(), "message " + safe);
    EXPECT_EQ(tc.child("failure").attribute("type").value(), "type " + safe);
    EXPECT_EQ(tc.child("failure").text().get(), "text " + safe + "\nsecond line");
    EXPECT_TRUE(tc.child("system-out").empty()) << "a case without output has no <system-out>";
    const pugi::xml_node ok = tc.next_sibling("testcase");
    EXPECT_TRUE(ok.child("failure").empty() && ok.child("error").empty());
    EXPECT_EQ(ok.child("system-out").text().get(), "out " + safe);
}

TEST(junit_document, time_is_in_seconds_and_only_when_given) {
    junit_suite suite;
    suite.name = "timed";
    // 12'345'678'900 ns must read "12.345678": six decimals with the rest cut off, as in the JSON
    // report.
    suite.time = 12'345'678'900;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(junit_xml(suite).c_str()));
    EXPECT_STREQ(doc.child("testsuites").child("testsuite").attribute("time").value(), "12.345678");
    // Without a time the attribute has to be absent, not zero, so that "not measured" stays
    // distinct from "took no time".
    suite.time.reset();
    ASSERT_TRUE(doc.load_string(junit_xml(suite).c_str()));
    EXPECT_TRUE(doc.child("testsuites").child("testsuite").attribute("time").empty());
}

TEST(junit_document, a_failure_without_type_has_no_type_attribute) {
    junit_suite suite;
    junit_case c;
    c.result = junit_result::error;
    c.message = "not run";
    suite.cases = {c};
    const std::string xml = junit_xml(suite);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    const pugi::xml_node error = doc.child("testsuites").child("testsuite").child("testcase").child("error");
    EXPECT_STREQ(error.attribute("message").value(), "not run") << xml;
    // For pugixml, empty() on an attribute means that it does not exist; type="" would fail here.
    EXPECT_TRUE(error.attribute("type").empty()) << xml;
}

// Text may pass through xml_safe more than once without changing again. That needs U+FFFD to be
// kept as a good character and the quote to be left unescaped; escaping in xml_safe would grow the
// text on each pass.
TEST(xml_safe, made_safe_twice_is_made_safe_once) {
    for (const std::string& text : {std::string("plain"), std::string("\xC3\x07 \xE2\x82\"x"), std::string("\xF0\x9F\x98"),
                                   std::string("\xED\xA0\x80\xEF\xBF\xBE")})
        EXPECT_EQ(xml_safe(xml_safe(text)), xml_safe(text)) << text;
}

// --- asciicast ----------------------------------------------------------

TEST(asciicast, header_then_events_in_virtual_time) {
    run_record r;
    r.scenario = "default";
    station_record slave;
    slave.name = "slave";
    // The two stations' chunks interleave in time, 10 ms and 1500 ms here against 20 ms for the
    // master, so the recording has to merge them into one sequence.
    slave.console = {{10 * VT_MS, board_bytes()}, {1500 * VT_MS, status_bytes(4, COMPLETED)}};
    station_record master;
    master.name = "master";
    master.console = {{20 * VT_MS, master_board_bytes()}};
    r.stations = {slave, master};
    r.duration = 2 * VT_S;

    const std::string cast = asciicast_recording(r);
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < cast.size()) {
        const std::size_t end = cast.find('\n', start);
        // This must stop the test and not just note the failure: with no newline found, end + 1
        // wraps round to 0 and the loop would start over for ever.
        ASSERT_NE(end, std::string::npos) << "the recording does not end with a newline";
        lines.push_back(nlohmann::json::parse(cast.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 5u) << cast;
    const nlohmann::json& header = lines[0];
    EXPECT_EQ(header["version"], 2);
    // 80 + 1 + 80 columns. The master's pane therefore starts at column 82, which the cursor
    // positions checked below depend on.
    EXPECT_EQ(header["width"], 161) << "two 80-column screens and a line between";
    EXPECT_EQ(header["height"], 24);

    // Starts below zero so that a first event at time 0 passes the order check.
    double last = -1;
    std::vector<double> times;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const nlohmann::json& e = lines[i];
        ASSERT_TRUE(e.is_array() && e.size() == 3) << e.dump();
        EXPECT_EQ(e[1], "o");
        const double t = e[0].get<double>();
        EXPECT_GE(t, last) << "events out of order: " << e.dump();
        last = t;
        times.push_back(t);
        // Checked after JSON decoding, so these are the characters a terminal would get. Escape is
        // the one control character allowed: lines are placed by cursor movements, not by line
        // breaks, which would run across both panes.
        for (const char c : e[2].get<std::string>())
            EXPECT_TRUE(c == '\x1b' || static_cast<unsigned char>(c) >= 0x20) << "a raw control byte in " << e.dump();
    }
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_NE(std::find(times.begin(), times.end(), 0.01), times.end()) << "the slave's board at 10 ms";
    EXPECT_NE(std::find(times.begin(), times.end(), 0.02), times.end()) << "the master's board at 20 ms";
    EXPECT_NE(std::find(times.begin(), times.end(), 1.5), times.end()) << "row 4 completed at 1.5 s";
    // Nothing is printed after 1.5 s, so a closing event at 2 s is needed to make the playback
    // last as long as the run. It is also why the event at 1.5 s is the last but one line.
    EXPECT_EQ(times.back(), 2.0) << "the recording lasts the run";

    // The slave's row 4 drawn at column 1, the master's IDLE in reverse video at column 82 + 29.
    const std::string at_1500 = lines[lines.size() - 2][2].get<std::string>();
    EXPECT_NE(at_1500.find("\x1b[4;1HProgram initialisation    completed"), std::string::npos) << at_1500;
    const std::string all = cast;
    EXPECT_NE(all.find("\\u001b[10;82H"), std::string::npos) << "the master's row 10 is drawn in its pane";
    EXPECT_NE(all.find("\\u001b[7m        IDLE          \\u001b[27m"), std::string::npos) << "IDLE in reverse video";
}

TEST(asciicast, a_slave_alone_is_80_columns) {
    run_record r;
    station_record slave;
    slave.name = "slave";
    slave.console = {{0, board_bytes()}};
    r.stations = {slave};
    const std::string cast = asciicast_recording(r);
    const nlohmann::json header = nlohmann::json::parse(cast.substr(0, cast.find('\n')));
    // Without a master there is neither a second pane nor the dividing column, so the width is 80
    // and not 81.
    EXPECT_EQ(header["width"], 80);
}

// --- trace --------------------------------------------------------------

// The typed records of the stations and the bench, each written as its JSON
// line, in (at, source, seq) order whatever order the record holds them in.
TEST(trace_file, lines_in_time_source_seq_order_and_their_digest) {
    run_record r;
    // A record's source number picks its station: 0 is the bench itself, 1 is stations[0] and 2 is
    // stations[1]. The names set here appear in the "station" field.
    r.stations.resize(2);
    r.stations[0].name = "slave";
    r.stations[1].name = "master";
    constexpr vtime T1 = 1'234, T2 = 2'000;
    // Held out of order on purpose. Sorting gives (T1,0,0), (T1,1,4), (T1,1,5), (T2,1,7),
    // (T2,2,0): the two records of the slave at T1 need seq to separate them, and the slave's halt
    // at T2 comes before the master's byte because its source is lower. T1 is 1'234 ns and prints
    // as 1.234 us.
    r.trace = {traced(T2, 2, 0, trace_device::sio, trace_kind::sio_received, 0x60, 0x41),
               traced(T1, 1, 5, trace_device::network, trace_kind::frame_sent, 1, 0,
                      frame_args(net_frame::kind::poll, 63, 1)),
               traced(T2, 1, 7, trace_device::cpu, trace_kind::cpu_halt, 0, 0),
               traced(T1, 1, 4, trace_device::pic, trace_kind::pic_request, 0x20, 0x08, {.level = 3}),
               traced(T1, 0, 0, trace_device::bench, trace_kind::operator_switch_up, 2, 0)};
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(write_trace_file(f, r));
    // Compared byte for byte, since the digest covers the same text: a change in key order, number
    // width or the final newline alters the digest too, and both expectations must then be updated
    // together.
    EXPECT_EQ(written_to(f),
              R"({"t_us":1.234,"station":"bench","device":"bench","category":"switches","address":"0x0002","value":"0x00","text":"operator moves switch 2 up"})"
              "\n"
              R"({"t_us":1.234,"station":"slave","device":"pic","category":"irq","address":"0x0020","value":"0x08","text":"IR3 rises: request latched"})"
              "\n"
              R"({"t_us":1.234,"station":"slave","device":"network","category":"frame","address":"0x0001","value":"0x00","text":"poll 63 -> 1 sent"})"
              "\n"
              R"({"t_us":2.000,"station":"slave","device":"cpu","category":"state","address":"0x0000","value":"0x00","text":"halt"})"
              "\n"
              R"({"t_us":2.000,"station":"master","device":"sio","category":"link","address":"0x0060","value":"0x41","text":"received"})"
              "\n");
    // sha256sum of exactly those bytes.
    EXPECT_EQ(trace_sha256(r), "714d3cb998bb4052b6f3acbc32a46c9f403290a686fdd4cc943893f3c8122b6a");
}

TEST(trace_file, empty_trace_has_the_digest_of_nothing) {
    // This is the SHA-256 of zero bytes, so a trace without records must add no header line and no
    // newline to what is hashed.
    EXPECT_EQ(trace_sha256(run_record{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
