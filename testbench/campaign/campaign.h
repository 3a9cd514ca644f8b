#pragma once
// The campaign: runs scenarios of the fault catalog (or random faults), each
// in a process of its own, reads off what the operator would have seen, and
// compares it with what the catalog expects. The result is the coverage
// matrix: per fault, expected, observed and whether they match; per fault
// class, the share caught and the checks that caught it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/catalog.h"
#include "testbench/reports/run_record.h"
#include "testbench/scenario/scenario.h"

// What a run showed, in the terms of the catalog's expectations.
struct observed_outcome {
    bool ran = false;       // false: the bench could not run the scenario at all (error says why)
    run_end end = run_end::slave_halted;
    std::array<verdict, BOARD_ROW_COUNT> rows{};
    std::array<std::string, BOARD_ROW_COUNT> cells{};
    std::string message;    // row 21, trailing blanks cut
    std::string master_row20;
    std::vector<std::string> slave_screen;  // 24 rows, trailing blanks cut
    std::vector<std::string> master_screen; // empty when the run had no master
    std::string error;      // the bench's own error, "" when none
    sim::vtime duration = 0;     // virtual time of the run
    double wall_seconds = 0; // host time the run took (for the benchmark only)
};

// Reads a finished run.
observed_outcome observe(const run_record& record);

// What the observation amounts to: passes, caught (a row failed), hangs (the
// run reached its bound with a row under test), or nullopt when the bench
// itself failed (a station crashed, the run was stopped, a hang with no row
// under test).
std::optional<outcome_kind> observed_kind(const observed_outcome& o);

// One line: "caught by Buffer ram data test", "hangs in Dip switch test",
// "passes", "bench error: ...".
std::string observed_summary(const observed_outcome& o);

// Every way in which o differs from e, in the board's terms ("row 6 \"Buffer
// ram address test\": expected failed, came passed"); empty when they match.
std::vector<std::string> compare_outcome(const expected_outcome& e, const observed_outcome& o);

// As JSON text and back, for the pipe from a run's process.
std::string observed_to_json(const observed_outcome& o);
bool observed_from_json(const std::string& text, observed_outcome& o);

// One scenario of a campaign.
struct campaign_item {
    std::string name;
    std::string fault_class;
    std::string fault;                     // what is broken, as text
    scenario run;
    std::optional<expected_outcome> expect; // nullopt: reported as observed only
};

struct campaign_result {
    campaign_item item;
    observed_outcome observed;
    std::vector<std::string> differences; // empty when it matches (or has no expectation)
    bool matches() const { return observed.ran && differences.empty(); }
};

// The catalog's entries as campaign items, in catalog order.
std::vector<campaign_item> catalog_items();

// Runs one scenario to its observation; called in the run's own process.
using scenario_runner = std::function<observed_outcome(const scenario&)>;

// The real thing: a session of the bench (its station programs in
// station_dir, "" for beside this executable).
scenario_runner session_runner(std::string station_dir = {});

// Told after every change: scenarios done, running, left, mismatches so far.
struct campaign_progress {
    std::size_t done = 0;
    std::size_t running = 0;
    std::size_t left = 0;
    std::size_t mismatches = 0;
};
using progress_sink = std::function<void(const campaign_progress&)>;

// Runs every item, at most jobs at a time, each in a forked process that
// calls runner; results come back in the items' order. A process that dies
// or says nothing gives an observation with ran false and the reason.
std::vector<campaign_result> run_campaign(const std::vector<campaign_item>& items, int jobs, const scenario_runner& runner,
                                          const progress_sink& progress = {});

// The campaign's exit status: 0 every run matched its expectation (runs with
// none count as matching once they ran), 2 some run could not be made or the
// bench failed in it, 1 otherwise.
int campaign_exit_status(const std::vector<campaign_result>& results);

// --- the coverage matrix --------------------------------------------------

struct class_coverage {
    std::string fault_class;
    std::size_t faults = 0;     // runs of the class, the healthy one included in "none"
    std::size_t caught = 0;
    std::size_t hangs = 0;
    std::size_t escaped = 0;    // a fault and every row passed
    std::size_t passed = 0;     // expected to pass (no fault, or a harmless one)
    std::size_t mismatches = 0;
    std::size_t bench_errors = 0;
    std::vector<std::pair<std::string, std::size_t>> caught_by; // check label, count, in board order
};

// Per class, in the order classes first appear.
std::vector<class_coverage> coverage_by_class(const std::vector<campaign_result>& results);

// The matrix as plain text: one line per run (name, fault, expected,
// observed, match), the differences of every mismatch, then per class the
// share caught and by which checks. No escape sequence.
void print_matrix(std::FILE* out, const std::vector<campaign_result>& results);

// The same as a JSON document and as JUnit XML (one testcase per run).
std::string matrix_json(const std::vector<campaign_result>& results);
std::string matrix_junit(const std::vector<campaign_result>& results);

// `testbench campaign [-j N] [--random N --seed S] [--json FILE] [--junit FILE]`;
// argv[0] is "campaign".
int campaign_main(int argc, char** argv);
