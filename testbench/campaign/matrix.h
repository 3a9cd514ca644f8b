#pragma once
// The coverage matrix of a judged campaign: per run the fault, the expected
// and the observed outcome and whether they match; per fault class the
// share caught and the checks that caught it, and for memory faults the
// share two textbook March tests would catch (textbook_tests.h). As plain
// text for a person, as JSON and as JUnit XML for machines, and as a
// picture: one HTML file that loads nothing.
#include <cstdio>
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
std::vector<class_coverage> coverage_by_class(const std::vector<campaign_result>& results);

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
std::vector<textbook_coverage> textbook_comparison(const std::vector<campaign_result>& results);

// Whether a run is one of the kit's escapes: a fault, and every row passed.
bool kit_escape(const campaign_result& r);

// The comparison as text, then every escape of the kit with what the two
// March tests would have made of it.
void print_textbook_comparison(std::FILE* out, const std::vector<campaign_result>& results);

// The matrix as plain text, no line wider than MATRIX_TEXT_WIDTH: per run
// its name, expected and observed outcome and match, cells too long for
// their column wrapped within it, and its fault on the line below; the
// differences of every mismatch; then per class the share caught and by
// which checks. No escape sequence.
inline constexpr std::size_t MATRIX_TEXT_WIDTH = 100;
void print_matrix(std::FILE* out, const std::vector<campaign_result>& results);
// Text wrapped at blanks into lines of at most width columns, each ended by
// '\n' (a word longer than a line is broken after a '-', ',', ':', ...).
std::string wrap_text(std::string_view text, std::size_t width);

// The same as a JSON document and as JUnit XML (one testcase per run).
std::string matrix_json(const std::vector<campaign_result>& results);
std::string matrix_junit(const std::vector<campaign_result>& results);

// The picture: the coverage per fault class and check as a coloured table
// (a click on a number lists its runs), every run with its fault, expected
// and observed outcome, the escapes with their reasons, the runs not as
// expected with their differences, and each run's final screens, drawn as
// terminals, a link away. description says what campaign it was. Element
// ids: summary, coverage, matrix, escapes, mismatches, run-N (N from 1, in
// the runs' order) with screen-slave-N and screen-master-N.
std::string matrix_html(const std::vector<campaign_result>& results, std::string_view description);
