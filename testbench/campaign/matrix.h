#pragma once
// The coverage matrix of a judged campaign: per run the fault, the expected
// and the observed outcome and whether they match; per fault class the
// share caught and the checks that caught it, and for memory faults the
// share two textbook March tests would catch (textbook_tests.h). As plain
// text for a person, as JSON and as JUnit XML for machines, and as a
// picture: one HTML file that loads nothing.
//
// Each takes the runs as a campaign_runs (a vector's, or a large campaign's
// read back from its result_store), goes over them as often as it needs and
// holds one at a time, so that a report of any size is written in constant
// memory, the picture too.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testbench/campaign/campaign_item.h"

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
    // Runs of a memory fault (textbook_tests.h), and those March C- and MATS+ would catch.
    std::size_t memory_faults = 0;
    std::size_t march_c_minus = 0;
    std::size_t mats_plus = 0;
};

// Per class, in the order classes first appear.
std::vector<class_coverage> coverage_by_class(const campaign_runs& results);

// The kit beside the textbook March tests, per memory fault model
// (memory_fault_model: stuck-at, cannot rise, cannot fall, address line,
// data line, coupling with the aggressor above or below, the 6801 cell and
// the others), in that order, models without a run left out.
struct textbook_coverage {
    std::string model;
    std::size_t runs = 0;     // that ran
    std::size_t kit = 0;      // a row failed
    std::size_t march_c_minus = 0;
    std::size_t mats_plus = 0;
};
std::vector<textbook_coverage> textbook_comparison(const campaign_runs& results);

// Whether a run is one of the kit's escapes: a fault, and every row passed.
bool kit_escape(const campaign_result& r);

// The comparison as text, then every escape of the kit with what the two
// March tests would have made of it.
void print_textbook_comparison(std::FILE* out, const campaign_runs& results);

// The matrix as plain text, no line wider than MATRIX_TEXT_WIDTH: per run
// its name, expected and observed outcome and match, cells too long for
// their column wrapped within it, and its fault on the line below; the
// differences of every mismatch; then per class the share caught and by
// which checks. No escape sequence.
inline constexpr std::size_t MATRIX_TEXT_WIDTH = 100;
void print_matrix(std::FILE* out, const campaign_runs& results);
// Text wrapped at blanks into lines of at most width columns, each ended by
// '\n' (a word longer than a line is broken after a '-', ',', ':', ...).
std::string wrap_text(std::string_view text, std::size_t width);
// The class table's "caught by" cell in lines of at most width columns: each
// check with its count, comma-separated, wrapped between words (a check that
// does not fit on what is left of a line starts the next), a count never on
// a line of its own; "-" when no check caught anything.
std::vector<std::string> caught_by_lines(const class_coverage& c, std::size_t width);

// Which campaign a report is of, as its command line asked for it: the
// catalog (or the entries of it named), or random faults from a seed.
struct campaign_spec {
    std::size_t random = 0; // faults drawn; 0: the catalog
    std::uint64_t seed = 1;
    std::vector<std::string> only; // catalog entries named, in order; empty: all of them
    bool operator==(const campaign_spec&) const = default;
};

// What a campaign's reports tell besides its runs. A campaign that ran to
// its end as a whole has nothing to tell, and its reports are exactly the
// matrix of its runs.
struct matrix_notes {
    // Why the campaign stopped before every run was made ("stopped by
    // signal 15 (Terminated)"); "" when it ran to its end. A stopped
    // campaign's exit status is 2, and its reports say so (JSON "stopped",
    // an error of the JUnit suite).
    std::string stopped;
    std::size_t planned = 0; // stopped: the runs it was to make
    // A shard of a larger campaign: shard (1 .. shards) of the campaign
    // spec of whole runs. Only the JSON tells it (its "shard"), for
    // `testbench campaign merge` to put the shards back together.
    std::size_t shard = 0; // 0: not a shard
    std::size_t shards = 0;
    std::size_t whole = 0; // the whole campaign's runs; 0: as many as the report holds
    campaign_spec campaign;
    // How the report was made, in a part of its own ("provenance"): the
    // command line, and for a shard which it is; a merge's is the merge's
    // command line and each shard's, in shard order. It says nothing about
    // the runs, and a merge and the whole campaign differ in it only.
    std::vector<std::string> command_line; // the arguments as given, the program first; empty when not known
    struct merged_shard {
        std::size_t shard = 0;
        std::vector<std::string> command_line;
    };
    std::vector<merged_shard> merged; // a merge: its shards', in shard order
};

// The same as a JSON document and as JUnit XML (one testcase per run). The
// JSON says what campaign ran ("campaign": its kind, its runs, the faults
// and seed of a random one or the names picked with --only, and the bench's
// version) and how the report was made ("provenance", above); every other
// member is of the runs alone.
void write_matrix_json(std::ostream& out, const campaign_runs& results, const matrix_notes& notes = {});
void write_matrix_junit(std::ostream& out, const campaign_runs& results, const matrix_notes& notes = {});
std::string matrix_json(const campaign_runs& results);
std::string matrix_junit(const campaign_runs& results);

// The picture: the coverage per fault class and check as a coloured table
// (a click on a number lists its runs), every run with its fault, expected
// and observed outcome, the escapes with their reasons, the runs not as
// expected with their differences, and each run's final screens, drawn as
// terminals, a link away. description says what campaign it was. Element
// ids: summary, coverage, textbook (the kit beside March C- and MATS+ per
// memory fault model, when a memory fault ran), matrix, escapes, mismatches,
// run-N (N from 1, in the runs' order) with screen-slave-N and
// screen-master-N.
//
// write_matrix_html writes the page as it goes, a part at a time, each part
// a pass over the runs (the summary and each table's head first need one
// of their own): what a campaign or a merge calls with its store's runs.
// matrix_html is the same page as one string, for runs already held.
void write_matrix_html(std::ostream& out, const campaign_runs& results, std::string_view description);
std::string matrix_html(const campaign_runs& results, std::string_view description);
