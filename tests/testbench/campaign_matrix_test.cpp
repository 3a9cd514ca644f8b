// The campaign's own machinery: comparing an observation with an
// expectation, the matrix and its reports, and running scenarios in forked
// processes (with stand-in runners, so no station program is involved).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <unistd.h>

#include "testbench/campaign/catalog.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/outcome_form.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/reports/reports.h"
#include "tests/testbench/campaign_support.h"

using namespace sim;
using namespace campaign_support;

namespace {

// ---- comparing -----------------------------------------------------------------

struct difference_case {
    // A catalog entry, a change to the observation it expects, and every difference that change
    // must give. The change is a plain function pointer, so its lambdas can capture nothing.
    const char* name;
    const char* entry;
    void (*change)(observed_outcome&);
    std::vector<std::string> differences;
};

void PrintTo(const difference_case& c, std::ostream* os) { *os << c.name; }

class comparing : public testing::TestWithParam<difference_case> {};

TEST_P(comparing, names_every_difference_in_board_terms) {
    const difference_case& c = GetParam();
    const expected_outcome& e = entry(c.entry).expect;
    // The observation starts in full agreement with the entry, so whatever compare_outcome reports
    // comes from the change. The whole list is compared, and a difference too many fails the test
    // as one too few does.
    observed_outcome o = as_expected(e);
    c.change(o);
    EXPECT_EQ(compare_outcome(e, o), c.differences);
}

// Master row 20 has two cases because it is compared just where the entry expects something of it:
// message-corrupted does, and irq-dead lets the same kind of change pass. The screen is indexed
// from 0, so slave_screen[14] is reported as row 15.
const difference_case DIFFERENCE_CASES[] = {
    {"same", "buffer-data-short-d3-d4-and", [](observed_outcome&) {}, {}},
    {"row_passed_instead_of_failed", "buffer-data-short-d3-d4-and",
     [](observed_outcome& o) {
         // at() turns the row number of the board into an index. The verdict decides that there is
         // a difference, and the cell text is quoted in its message, so both are set.
         o.rows[at(6)] = verdict::passed;
         o.cells[at(6)] = "passed";
     },
     {"row 6 \"Buffer ram address test\": expected failed, came passed (cell \"passed\")"}},
    {"message", "master-absent", [](observed_outcome& o) { o.message = "multiple receiving stations found"; },
     {"message line: expected \"no other station found\", came \"multiple receiving stations found\""}},
    {"master_row_20_where_it_matters", "message-corrupted", [](observed_outcome& o) { o.master_row20 = "data error at 4 e - f"; },
     {"master row 20: expected \"data error at 3 d - e\", came \"data error at 4 e - f\""}},
    {"master_row_20_where_it_does_not", "irq-dead", [](observed_outcome& o) { o.master_row20 = "get message timed out"; }, {}},
    {"hang_that_halted", "switch-stuck-up", [](observed_outcome& o) { o.end = run_end::slave_halted; },
     {"expected the run to end by running into its bound in virtual time, it ended by the slave halting under its banner"}},
    {"status_cell", "firmware-version-a", [](observed_outcome& o) { o.cells[at(10)] = "passed  -  firmware version number 0A"; },
     {"row 10 status cell: expected \"passed  -  firmware version number A\", came \"passed  -  firmware version number 0A\""}},
    {"screen_line", "slave-q9", [](observed_outcome& o) { o.slave_screen[14] = ""; },
     {"slave row 15: expected \"help, I'm trapped in a Q9 !\", came \"\""}},
    {"not_run", "healthy",
     [](observed_outcome& o) {
         // A default observation is one of a run that was not made. Its empty rows would differ
         // from the entry too, but just the bench's reason is reported, as the rows say nothing
         // about the board.
         o = observed_outcome{};
         o.error = "no process for the run";
     },
     {"the bench could not run it: no process for the run"}},
};

// The case's name becomes the end of the test's name, where GoogleTest takes letters, digits and
// underscores and wants no name twice in the table. A new case has to keep to that.
INSTANTIATE_TEST_SUITE_P(outcomes, comparing, testing::ValuesIn(DIFFERENCE_CASES),
                         [](const testing::TestParamInfo<difference_case>& row) { return std::string(row.param.name); });

// As for the differences, a catalog entry and a change to what it expects, here with the one
// phrase that sums up the run in the matrix.
struct summary_case {
    const char* name;
    const char* entry;
    void (*change)(observed_outcome&);
    const char* summary;
};

void PrintTo(const summary_case& c, std::ostream* os) { *os << c.name; }

class summarising : public testing::TestWithParam<summary_case> {};

TEST_P(summarising, says_what_the_operator_saw) {
    const summary_case& c = GetParam();
    observed_outcome o = as_expected(entry(c.entry).expect);
    c.change(o);
    EXPECT_EQ(observed_summary(o), c.summary);
}

// The first three cases take the entry's own outcome unchanged; the others start from a healthy
// run and spoil one thing.
const summary_case SUMMARY_CASES[] = {
    {"passes", "healthy", [](observed_outcome&) {}, "passes"},
    {"first_failed_row", "master-transmit-fails", [](observed_outcome&) {}, "caught by Interrupt test"},
    {"hang", "switch-stuck-down", [](observed_outcome&) {}, "hangs in Dip switch test"},
    {"unreadable_row", "healthy", [](observed_outcome& o) { o.rows[at(12)] = verdict::not_done; },
     "halted with Interrupt test not done"},
    {"station_failed", "healthy",
     [](observed_outcome& o) {
         // All the rows still read passed here, but a station that failed outweighs them: the run
         // is told as a bench error with its reason, and not as one that passes.
         o.end = run_end::station_failed;
         o.error = "master crashed";
     },
     "bench error: master crashed"},
    {"bound_with_nothing_under_test", "healthy", [](observed_outcome& o) { o.end = run_end::virtual_bound; },
     "bench error: the run ended by running into its bound in virtual time"},
};

INSTANTIATE_TEST_SUITE_P(outcomes, summarising, testing::ValuesIn(SUMMARY_CASES),
                         [](const testing::TestParamInfo<summary_case>& row) { return std::string(row.param.name); });

// A run stands by its observation and by whether its item expects anything:
// with no expectation there is nothing to differ from, but a run not made
// is still one.
struct standing_case {
    // A run with or without an expectation, a change to its observation, and both the standing and
    // the differences that must follow.
    const char* name;
    bool has_expectation;
    void (*change)(observed_outcome&);
    run_standing standing;
    std::vector<std::string> differences;
};

void PrintTo(const standing_case& c, std::ostream* os) { *os << c.name; }

class judging_runs : public testing::TestWithParam<standing_case> {};

TEST_P(judging_runs, stand_by_observation_and_expectation) {
    const standing_case& c = GetParam();
    campaign_item item = catalog_item(entry("irq-dead"));
    // The observation is made from the item's expectation, so this has to come before the reset
    // below, after which there would be nothing to read.
    observed_outcome o = as_expected(*item.expect);
    if (!c.has_expectation)
        item.expect.reset();
    c.change(o);
    const campaign_result r{item, o, judge(item, o)};
    EXPECT_EQ(r.differences, c.differences);
    EXPECT_EQ(standing_of(r), c.standing);
    // matches() is true for a run that met its expectation and for one that had none; a mismatch
    // and a run not made both give false.
    EXPECT_EQ(r.matches(), c.standing == run_standing::as_expected || c.standing == run_standing::observed_only);
}

// The one change serves two cases, and the expectation alone decides: irq-dead expects row 12 to
// fail, so a pass is a mismatch with it and a plain observation without it.
void interrupt_passes(observed_outcome& o) {
    o.rows[at(12)] = verdict::passed;
    o.cells[at(12)] = "passed";
}

// Used with and without an expectation as well. Both times the standing is not_run with the same
// reason, because a run that was not made has shown nothing.
void not_made(observed_outcome& o) {
    o = observed_outcome{};
    o.error = "no process for the run";
}

// The same changes are set against both kinds of item, so the table shows which standings depend
// on the expectation and which do not.
const standing_case STANDING_CASES[] = {
    {"as_expected", true, [](observed_outcome&) {}, run_standing::as_expected, {}},
    {"not_as_expected", true, interrupt_passes, run_standing::not_as_expected,
     {"row 12 \"Interrupt test\": expected failed, came passed (cell \"passed\")"}},
    {"not_run", true, not_made, run_standing::not_run, {"the bench could not run it: no process for the run"}},
    {"observed_only", false, interrupt_passes, run_standing::observed_only, {}},
    {"observed_only_not_run", false, not_made, run_standing::not_run, {"the bench could not run it: no process for the run"}},
};

INSTANTIATE_TEST_SUITE_P(runs, judging_runs, testing::ValuesIn(STANDING_CASES),
                         [](const testing::TestParamInfo<standing_case>& row) { return std::string(row.param.name); });

// ---- the matrix ------------------------------------------------------------------

campaign_result result_of(const char* name, void (*change)(observed_outcome&)) {
    const catalog_entry& e = entry(name);
    // The item is filled in first, then the observation, its change and last the differences.
    // Comparing before the change would give a result whose differences do not fit what it
    // observed.
    campaign_result r{catalog_item(e), {}, {}};
    r.observed = as_expected(e.expect);
    change(r.observed);
    r.differences = compare_outcome(e.expect, r.observed);
    return r;
}

std::vector<campaign_result> three_results() {
    // One result of each kind in a fixed order: as expected, not as expected, not run. The tests
    // below rely on these positions, for instance runs[1] for the mismatch.
    return {result_of("buffer-stuck-0-first-pass", [](observed_outcome&) {}),
            result_of("buffer-coupling-aggressor-below",
                      [](observed_outcome& o) {
                          // The entry expects an escape, every row passing. Here row 5 fails and
                          // eight later rows are not done, which gives the nine differences listed
                          // in the printed matrix.
                          o.rows[at(5)] = verdict::failed;
                          o.cells[at(5)] = "***  failed  ***";
                          for (int row : {6, 7, 9, 10, 11, 12, 13, 14}) {
                              o.rows[at(row)] = verdict::not_done;
                              o.cells[at(row)] = "not done";
                          }
                      }),
            result_of("master-absent", [](observed_outcome& o) {
                o = observed_outcome{};
                o.error = "no process for the run";
            })};
}

std::string printed(const std::vector<campaign_result>& results) {
    // The matrix is printed to memory. The buffer and its size are read after fclose, when they
    // are complete, then copied to a string and freed, since open_memstream leaves the buffer to
    // its caller.
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_matrix(out, results);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

TEST(matrix, prints_each_run_with_its_fault_the_mismatches_and_the_classes) {
    // The full text is compared, so a change of a width, a heading or a word shows here. The
    // coupling run counts as caught because that was observed, though an escape was expected; the
    // run not made has no percentage, only a dash.
    const std::string expected =
        "Coverage matrix: 3 scenarios (the outcome once when it was the one expected; the fault below)\n"
        "\n"
        "scenario                         expected / observed                                           match\n"
        "  fault\n"
        "buffer-stuck-0-first-pass        caught by Buffer ram data test                                yes\n"
        "  slave:buffer.stuck_bit:address=0x123,bit=0,value=0\n"
        "buffer-coupling-aggressor-below  escapes / caught by Buffer ram data test                      NO\n"
        "  slave:buffer.coupling:aggressor=0x122,victim=0x123,bit=0,trigger=write,effect=invert\n"
        "master-absent                    caught by Network echo test / bench error: no process for     ERROR\n"
        "                                 the run\n"
        "  station master absent\n"
        "\n"
        "Mismatches:\n"
        "  buffer-coupling-aggressor-below\n"
        "      (slave:buffer.coupling:aggressor=0x122,victim=0x123,bit=0,trigger=write,effect=invert):\n"
        "      row 5 \"Buffer ram data test\": expected passed, came failed (cell \"***  failed  ***\")\n"
        "      row 6 \"Buffer ram address test\": expected passed, came not done (cell \"not done\")\n"
        "      row 7 \"6801 ram address test\": expected passed, came not done (cell \"not done\")\n"
        "      row 9 \"Dip switch test\": expected passed, came not done (cell \"not done\")\n"
        "      row 10 \"Card firmware\": expected passed, came not done (cell \"not done\")\n"
        "      row 11 \"Network echo test\": expected passed, came not done (cell \"not done\")\n"
        "      row 12 \"Interrupt test\": expected passed, came not done (cell \"not done\")\n"
        "      row 13 \"Transmission test\": expected passed, came not done (cell \"not done\")\n"
        "      row 14 \"Reception test\": expected passed, came not done (cell \"not done\")\n"
        "  master-absent (station master absent):\n"
        "      the bench could not run it: no process for the run\n"
        "\n"
        "Coverage per fault class (caught: a row failed; hangs: the run waits for ever in a row; escaped: a\n"
        "fault and every row passed):\n"
        "\n"
        "class            runs  caught        March C-  MATS+  hangs  escaped  passes  caught by\n"
        "buffer stuck-at  1     1 (100%)      100%      100%   0      0        0       Buffer ram data test 1\n"
        "buffer coupling  1     1 (100%)      100%      100%   0      0        0       Buffer ram data test 1\n"
        "network          1     0 (-)         -         -      0      0        0       -\n"
        "\n"
        "Memory faults, the kit beside two textbook March tests on the same reference memory and addresses\n"
        "(solid 0x00/0xFF backgrounds; the 6801 tests cover the one cell the kit tests):\n"
        "\n"
        "fault model                       runs  kit          March C-     MATS+\n"
        "buffer stuck-at                   1     1 (100%)     1 (100%)     1 (100%)\n"
        "buffer coupling, aggressor below  1     1 (100%)     1 (100%)     1 (100%)\n"
        "\n"
        "3 scenarios: 1 as expected, 1 not as expected, 1 not run\n";
    const std::string came = printed(three_results());
    EXPECT_EQ(came, expected) << "came:\n" << came;
    // The text must hold no terminal control, so that it reads the same in a file or a log as on a
    // screen.
    EXPECT_EQ(came.find('\x1b'), std::string::npos) << "the matrix holds an escape sequence";
}

// Every escape of the kit says what March C- and MATS+ would have made of
// it; a fault of no memory has no March test to ask.
TEST(matrix, tells_for_each_escape_whether_march_c_minus_would_catch_it) {
    // Six runs that go as their entries expect, three of them escapes. The caught one, and the
    // healthy one that has no fault to miss, are there to be left out of the list.
    std::vector<campaign_result> results;
    for (const char* name : {"buffer-no-fall-escapes", "buffer-stuck-0-first-pass", "cpu-other-cell",
                             "buffer-coupling-aggressor-below", "answer-letter-flipped", "healthy"})
        results.push_back(result_of(name, [](observed_outcome&) {}));
    const std::string came = printed(results);
    // The search goes on from this heading, because the same names stand in the matrix above it
    // and would be found there first.
    const std::size_t from = came.find("Escapes of the kit, and whether March C- would have caught them:\n\n");
    ASSERT_NE(from, std::string::npos) << came;
    const std::string escapes = came.substr(from);
    // Each escape: its name and the verdict on one line, its fault on the next.
    for (const char* line : {"  buffer-no-fall-escapes           March C- catches it, MATS+ misses it\n"
                             "      slave:buffer.no_fall:address=0x123,bit=4\n",
                             "  cpu-other-cell                   March C- misses it, MATS+ misses it\n"
                             "      slave:cpu.stuck_bit:address=0xE2,bit=0,value=1\n",
                             "  answer-letter-flipped            no memory fault: no March test applies\n"
                             "      cable:link.flip_bit:direction=b_to_a,bit=0,index=1\n"}) {
        // Takes the name out of the expected line, from after the two leading blanks to the next
        // blank. For cpu-other-cell that blank is at 16, so 14 letters are taken.
        const std::string name = std::string(line).substr(2, std::string(line).find(' ', 2) - 2);
        // The blank after the name keeps it from matching the beginning of a longer name.
        const std::size_t at_name = escapes.find("  " + name + " ");
        ASSERT_NE(at_name, std::string::npos) << name << " is not among the escapes:\n" << escapes;
        // The inner find gives the end of the name's line and the outer one the end of the line
        // after it, so the text taken holds the verdict, the fault and both line feeds.
        const std::size_t end = escapes.find('\n', escapes.find('\n', at_name) + 1);
        std::string got = escapes.substr(at_name, end - at_name + 1);
        // The name column is as wide as the widest name: compare with the blanks squeezed.
        auto squeezed = [](std::string t) {
            // A blank is left out when the text so far already ends in one, so a column gap of
            // eleven blanks and one of three both become a single blank. Line feeds are kept.
            std::string out;
            for (char c : t)
                if (c != ' ' || out.empty() || out.back() != ' ')
                    out += c;
            return out;
        };
        EXPECT_EQ(squeezed(got), squeezed(line));
    }
    EXPECT_EQ(escapes.find("buffer-stuck-0-first-pass"), std::string::npos) << "a caught fault is no escape";
    EXPECT_EQ(escapes.find("healthy"), std::string::npos) << "a healthy run is no escape";
}

TEST(matrix, counts_each_class_by_what_was_observed) {
    std::vector<campaign_result> results = {
        result_of("buffer-no-rise-first-pass", [](observed_outcome&) {}),
        result_of("buffer-no-fall-address-check", [](observed_outcome&) {}),
        result_of("buffer-no-fall-escapes", [](observed_outcome&) {}),
        result_of("switch-stuck-up", [](observed_outcome&) {}),
        result_of("healthy", [](observed_outcome&) {}),
    };
    // The three transition faults fall into one class, of which two are caught and one escapes.
    // The classes come in the order in which the runs first show them, and the checks below use
    // that order.
    const std::vector<class_coverage> classes = coverage_by_class(results);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].fault_class, "buffer transition");
    EXPECT_EQ(classes[0].faults, 3u);
    EXPECT_EQ(classes[0].caught, 2u);
    EXPECT_EQ(classes[0].escaped, 1u);
    const std::vector<std::pair<std::string, std::size_t>> by = {{"Buffer ram data test", 1}, {"Buffer ram address test", 1}};
    EXPECT_EQ(classes[0].caught_by, by);
    EXPECT_EQ(classes[1].fault_class, "switches");
    // A hang has its own count: the run waits in a row, and no row has reported a failure.
    EXPECT_EQ(classes[1].hangs, 1u);
    EXPECT_EQ(classes[2].fault_class, "none");
    // The healthy run passes every row but holds no fault, so it counts as passed and not as
    // escaped. Otherwise good boards would lower the coverage.
    EXPECT_EQ(classes[2].passed, 1u);
    EXPECT_EQ(classes[2].escaped, 0u);
}

// The class table's "caught by" column is narrow (what the other columns
// leave of the line): its checks wrap between words, and a check's count
// stays with it.
struct caught_by_case {
    // The checks that caught faults, each with its count, the width of the column, and the lines
    // they must be broken into.
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> caught_by;
    std::size_t width;
    std::vector<std::string> lines;
};

void PrintTo(const caught_by_case& c, std::ostream* os) { *os << c.name; }

class caught_by_cell : public testing::TestWithParam<caught_by_case> {};

TEST_P(caught_by_cell, wraps_between_words) {
    const caught_by_case& c = GetParam();
    // The other counts of the class keep their defaults, as the lines are made from the checks
    // alone.
    class_coverage coverage;
    coverage.caught_by = c.caught_by;
    const std::vector<std::string> came = caught_by_lines(coverage, c.width);
    EXPECT_EQ(came, c.lines) << "in " << c.width << " columns";
    // Checked apart from the expected lines, so a case whose own lines are too wide for its column
    // is found out too.
    for (const std::string& line : came)
        EXPECT_LE(line.size(), c.width) << "\"" << line << "\"";
}

// The edges are exact: "Dip switch test 1," fills 18 columns and "Interrupt test 7," fills 17, so
// the comma counts but the blank after it is dropped. "Network echo test" would fit in 18, yet its
// count would then stand alone, so "test" goes down with the 1.
const caught_by_case CAUGHT_BY_CASES[] = {
    {"nothing_caught", {}, 18, {"-"}},
    {"checks_that_fit_share_a_line", {{"Interrupt test", 7}, {"Reception test", 2}}, 40, {"Interrupt test 7, Reception test 2"}},
    {"a_check_wider_than_the_column", {{"Buffer ram data test", 4}}, 18, {"Buffer ram data", "test 4"}},
    {"a_count_never_alone", {{"Network echo test", 1}}, 18, {"Network echo", "test 1"}},
    {"a_check_that_does_not_fit_starts_a_line", {{"Dip switch test", 1}, {"Card firmware", 5}}, 18, {"Dip switch test 1,", "Card firmware 5"}},
    {"a_comma_at_the_edge_leaves_no_empty_line", {{"Interrupt test", 7}, {"Transmission test", 3}}, 17,
     {"Interrupt test 7,", "Transmission", "test 3"}},
    {"a_word_wider_than_the_column_is_cut", {{"Transmission test", 3}}, 8, {"Transmis", "sion", "test 3"}},
};

INSTANTIATE_TEST_SUITE_P(class_table, caught_by_cell, testing::ValuesIn(CAUGHT_BY_CASES),
                         [](const testing::TestParamInfo<caught_by_case>& row) { return std::string(row.param.name); });

TEST(matrix, junit_has_a_testcase_per_run_failing_the_mismatch_and_erring_the_run_not_made) {
    // The report is read back with an XML parser, so the test depends on its elements and
    // attributes and not on its layout, and a report that is not well formed fails at once.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(matrix_junit(three_results()).c_str()));
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_EQ(suite.attribute("tests").as_int(), 3);
    EXPECT_EQ(suite.attribute("failures").as_int(), 1);
    EXPECT_EQ(suite.attribute("errors").as_int(), 1);
    std::vector<std::string> seen;
    for (const pugi::xml_node tc : suite.children("testcase")) {
        std::string what = tc.attribute("name").as_string();
        // A testcase with neither child is a pass, as JUnit has no element for one. The run not
        // made must be an error and not a failure, since it says nothing about the board.
        what += tc.child("failure") ? ": failure" : tc.child("error") ? ": error" : ": ok";
        seen.push_back(what);
    }
    const std::vector<std::string> expected = {"buffer-stuck-0-first-pass: ok", "buffer-coupling-aggressor-below: failure",
                                               "master-absent: error"};
    EXPECT_EQ(seen, expected);
    EXPECT_STREQ(suite.find_child_by_attribute("testcase", "name", "buffer-coupling-aggressor-below")
                     .child("failure")
                     .attribute("message")
                     .as_string(),
                 "expected escapes, observed caught by Buffer ram data test");
}

// A testcase's time is its run's virtual time, the same on any machine; a
// run the bench could not make took none.
TEST(matrix, junit_times_each_run_in_virtual_seconds) {
    std::vector<campaign_result> results = three_results();
    // 6 s and 48 ms of virtual time must come out as 6.048000, in seconds with six decimals. The
    // third result keeps no duration, as its run was not made.
    results[0].observed.duration = 6 * VT_S + 48 * VT_MS;
    results[1].observed.duration = 250 * VT_MS;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(matrix_junit(results).c_str()));
    std::vector<std::string> times;
    for (const pugi::xml_node tc : doc.child("testsuites").child("testsuite").children("testcase"))
        times.push_back(std::string(tc.attribute("name").as_string()) + " " +
                        (tc.attribute("time") ? tc.attribute("time").as_string() : "(none)"));
    EXPECT_EQ(times, (std::vector<std::string>{"buffer-stuck-0-first-pass 6.048000", "buffer-coupling-aggressor-below 0.250000",
                                               "master-absent (none)"}));
}

TEST(matrix, json_carries_every_run_and_the_exit_status) {
    const std::string json = matrix_json(three_results());
    EXPECT_NE(json.find("\"scenario\": \"buffer-coupling-aggressor-below\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"match\": false"), std::string::npos) << json;
    // The results hold a mismatch and a run not made, and the run not made decides: the status is
    // 2 and not 1.
    EXPECT_NE(json.find("\"exit_status\": 2"), std::string::npos) << json;
}

// Beside the kit's figures, per run, per class and per fault model, what
// the textbook March tests make of the memory faults; nothing for the others.
TEST(matrix, json_carries_the_textbook_verdicts) {
    const nlohmann::json j = nlohmann::json::parse(matrix_json(three_results()));
    // The second of the three results, the coupling fault that was expected to escape and was
    // caught. Its name is checked first, so that the figures below are sure to be its own.
    const nlohmann::json& below = j["runs"][1];
    ASSERT_EQ(below["scenario"], "buffer-coupling-aggressor-below");
    EXPECT_EQ(below["textbook"]["model"], "buffer coupling, aggressor below");
    EXPECT_EQ(below["textbook"]["march_c_minus"], true);
    EXPECT_EQ(below["textbook"]["mats_plus"], true);
    EXPECT_TRUE(j["runs"][2]["textbook"].is_null()) << "master-absent is no memory fault";
    EXPECT_EQ(j["classes"][1]["class"], "buffer coupling");
    // memory_faults is the number the March figures are counted against. For the network class it
    // is 0, so there is nothing to divide by and no March coverage to give.
    EXPECT_EQ(j["classes"][1]["memory_faults"], 1);
    EXPECT_EQ(j["classes"][1]["march_c_minus"], 1);
    EXPECT_EQ(j["classes"][2]["memory_faults"], 0);
    ASSERT_EQ(j["textbook"].size(), 2u) << "the two memory fault models that ran";
    EXPECT_EQ(j["textbook"][0]["model"], "buffer stuck-at");
    // The kit's figure follows the observation. The entry expects this fault to escape, but here
    // row 5 caught it, so it counts as 1.
    EXPECT_EQ(j["textbook"][1]["kit"], 1) << "observed caught";
}

// A run with no expectation matches nothing and fails nothing, in all three
// reports alike.
TEST(matrix, an_observed_only_run_is_shown_and_counted_apart) {
    campaign_result observed_only = result_of("irq-dead", [](observed_outcome&) {});
    // Taking the expectation away makes the run observed only. The differences are then judged
    // anew, so that they belong to the item as it now stands.
    observed_only.item.expect.reset();
    observed_only.differences = judge(observed_only.item, observed_only.observed);
    const std::vector<campaign_result> results = {result_of("healthy", [](observed_outcome&) {}), observed_only};

    const std::string text = printed(results);
    // With no expectation the text says so in its place, and the match column holds a dash instead
    // of yes, NO or ERROR.
    EXPECT_NE(text.find("\nirq-dead  (observed only) / caught by Interrupt test  -\n  slave:irq.dead\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Mismatches:"), std::string::npos) << text;
    // The last count is added to the closing line when there are such runs; the line of the three
    // results above ends at "not run".
    EXPECT_NE(text.find("\n2 scenarios: 1 as expected, 0 not as expected, 0 not run, 1 observed only\n"), std::string::npos) << text;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(matrix_junit(results).c_str()));
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_EQ(suite.attribute("failures").as_int(), 0);
    EXPECT_EQ(suite.attribute("errors").as_int(), 0);
    const pugi::xml_node tc = suite.find_child_by_attribute("testcase", "name", "irq-dead");
    // The run is a plain testcase for JUnit, so its output is where a reader learns that nothing
    // was expected of it.
    EXPECT_STREQ(tc.child("system-out").text().get(),
                 "fault: slave:irq.dead\nexpected: (observed only)\nobserved: caught by Interrupt test\n");

    const std::string json = matrix_json(results);
    // null and not false: a tool that looks for false finds the mismatches and does not take this
    // run for one.
    EXPECT_NE(json.find("\"expected\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"match\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit_status\": 0"), std::string::npos) << json;
    EXPECT_EQ(campaign_exit_status(results), EXIT_ALL_PASSED);
}

TEST(matrix, exit_status_is_0_all_as_expected_1_some_not_2_some_not_run) {
    // The worst result decides. One good run gives 0, a mismatch beside it gives 1, and a run not
    // made beside both gives 2.
    std::vector<campaign_result> all = three_results();
    const std::vector<campaign_result> good = {all[0]};
    const std::vector<campaign_result> one_mismatch = {all[0], all[1]};
    EXPECT_EQ(campaign_exit_status(good), EXIT_ALL_PASSED);
    EXPECT_EQ(campaign_exit_status(one_mismatch), EXIT_CHECK_FAILED);
    EXPECT_EQ(campaign_exit_status(all), EXIT_BENCH_ERROR);
    std::vector<campaign_result> crashed = good;
    // Just the end of the run is changed and its differences stay empty, so the status has to be
    // taken from the observation itself. A crashed station is a bench error even where no
    // difference is listed.
    crashed[0].observed.end = run_end::station_failed;
    EXPECT_EQ(campaign_exit_status(crashed), EXIT_BENCH_ERROR);
}

// ---- running in processes ----------------------------------------------------------

std::vector<campaign_item> items_named(const std::vector<std::string>& names) {
    // Looks the names up in the catalog and keeps their order, on which the test of the results'
    // order depends.
    std::vector<campaign_item> items;
    for (const std::string& n : names)
        items.push_back(catalog_item(entry(n.c_str())));
    return items;
}

// Shows each scenario exactly as its entry expects; runs in the forked process.
observed_outcome as_catalog_says(const scenario& s) { return as_expected(find_catalog_entry(s.name)->expect); }

TEST(running, gives_the_results_in_the_items_order_whatever_the_jobs) {
    const std::vector<campaign_item> items =
        items_named({"healthy", "irq-dead", "master-absent", "switch-stuck-down", "cpu-no-fall-bit-7", "acks-lost", "slave-q9"});
    // One run at a time, fewer at a time than the seven items, and more than there are items, so
    // the last has places that stay empty.
    for (int jobs : {1, 3, 16}) {
        std::vector<campaign_progress> seen;
        // The progress is told in this process and not in the forked ones, so the lambda can
        // gather it in a local vector.
        const std::vector<campaign_result> results =
            run_campaign(items, jobs, as_catalog_says, [&](const campaign_progress& p) { seen.push_back(p); });
        ASSERT_EQ(results.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            // With several jobs the runs may end in any order, so each result has to be put at its
            // item's place and not added as it comes.
            EXPECT_EQ(results[i].item.name, items[i].name) << "jobs " << jobs;
            EXPECT_TRUE(results[i].matches()) << items[i].name << ", jobs " << jobs;
        }
        ASSERT_FALSE(seen.empty());
        // The first report comes before anything has started, with every item left, and the last
        // when all are done and none is running. A display fed by them therefore begins at nothing
        // and ends complete.
        EXPECT_EQ(seen.front().left, items.size());
        EXPECT_EQ(seen.back().done, items.size());
        EXPECT_EQ(seen.back().running, 0u);
        EXPECT_EQ(seen.back().left, 0u);
        for (const campaign_progress& p : seen)
            EXPECT_LE(p.running, static_cast<std::size_t>(jobs));
        EXPECT_EQ(campaign_exit_status(results), EXIT_ALL_PASSED);
    }
}

struct broken_run_case {
    // A runner that breaks in one way, and the beginning of the reason that must be reported for
    // it.
    const char* name;
    observed_outcome (*runner)(const scenario&);
    const char* error;
};

void PrintTo(const broken_run_case& c, std::ostream* os) { *os << c.name; }

class broken_runs : public testing::TestWithParam<broken_run_case> {};

TEST_P(broken_runs, are_reported_as_not_run_with_the_reason) {
    const broken_run_case& c = GetParam();
    std::vector<campaign_progress> seen;
    // Both runs break, with two at a time, so the campaign must also outlive the first one and
    // still give a result for each item.
    const std::vector<campaign_result> results =
        run_campaign(items_named({"healthy", "irq-dead"}), 2, c.runner, [&](const campaign_progress& p) { seen.push_back(p); });
    ASSERT_EQ(results.size(), 2u);
    for (const campaign_result& r : results) {
        EXPECT_FALSE(r.observed.ran) << r.item.name;
        // Just the beginning is compared, so the message may go on after it, for instance with the
        // signal's name.
        EXPECT_EQ(r.observed.error.substr(0, std::string(c.error).size()), c.error) << r.item.name;
        EXPECT_FALSE(r.matches());
    }
    // The progress counts a run that was not made among the mismatches, though the exit status
    // keeps the two apart.
    EXPECT_EQ(seen.back().mismatches, 2u);
    EXPECT_EQ(campaign_exit_status(results), EXIT_BENCH_ERROR);
}

// The three ways a run can end without an observation: by a signal, by an exit, and by an
// exception. Each happens in the forked process, so the raise and the _exit end the run and leave
// the test going.
const broken_run_case BROKEN_RUNS[] = {
    {"killed", [](const scenario&) -> observed_outcome { std::raise(SIGTERM); return {}; },
     "the run's process was killed by signal 15"},
    {"silent_exit", [](const scenario&) -> observed_outcome { _exit(7); },
     "the run's process ended with exit status 7 and no observation"},
    {"throws", [](const scenario&) -> observed_outcome { throw std::runtime_error("no backplane"); },
     "the run threw: no backplane"},
};

INSTANTIATE_TEST_SUITE_P(processes, broken_runs, testing::ValuesIn(BROKEN_RUNS),
                         [](const testing::TestParamInfo<broken_run_case>& row) { return std::string(row.param.name); });

} // namespace
