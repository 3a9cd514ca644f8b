#pragma once
// Judging: what an observed run amounts to in the operator's words, how it
// differs from what was expected of it, and where each run and the whole
// campaign stand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/expectation.h"
#include "testbench/campaign/observation.h"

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

// The one difference of a run the bench could not make, whatever it was
// expected to show: "the bench could not run it: " and why.
std::string not_run_difference(const std::string& error);

// The differences of a run from its item's expectation; a run with none to
// meet differs only by not having run.
std::vector<std::string> judge(const campaign_item& item, const observed_outcome& o);

// Where a judged run stands.
enum class run_standing : std::uint8_t {
    as_expected,     // it ran and showed what was expected
    not_as_expected, // it ran and differs from its expectation
    observed_only,   // it ran, with no expectation to meet
    not_run,         // the bench could not run it
};
run_standing standing_of(const campaign_result& r);

// How the matrices name a standing: its name as a word ("as_expected", the
// HTML matrix's class), its match on the page ("yes", "observed only") and
// in the text matrix's narrow column ("yes", "-").
struct standing_label {
    const char* name;
    const char* on_page;
    const char* in_text;
};
const standing_label& standing_label_of(run_standing s);

// How many runs stand where.
struct standing_counts {
    std::size_t as_expected = 0;
    std::size_t not_as_expected = 0;
    std::size_t observed_only = 0;
    std::size_t not_run = 0;
};
standing_counts count_standings(const campaign_runs& results);

// The campaign's exit status: 0 every run matched its expectation (runs with
// none count as matching once they ran), 2 some run could not be made or the
// bench failed in it, 1 otherwise.
int campaign_exit_status(const campaign_runs& results);
