#pragma once
// The fault catalog: named scenarios, each putting one fault (or none) into
// the bench, with the outcome that the kit's own algorithms lead us to
// expect: the board row that fails first and the message line under it, the
// rows left "not done", the master's row 20 where it tells something, or a
// run that waits for ever in one row, or a fault that escapes the kit, and
// why it must.
//
// Every expectation is worked out from what the checks do (which bytes they
// write and in which order, which answers they count, which waits they
// bound), never copied from a run: when the bench disagrees, one of the two
// is wrong and the campaign says where.
//
// `testbench --scenario NAME` runs an entry; `testbench campaign` runs them
// all and compares (testbench/campaign/campaign.h).
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testbench/scenario/scenario.h"
#include "testbench/reports/verdicts.h"

inline constexpr std::size_t BOARD_ROW_COUNT = BOARD_ROWS.size();

// What a fault does to a run, as the operator would tell it.
enum class outcome_kind : std::uint8_t {
    passes,  // no fault, or one the kit has no business seeing: every row passed
    caught,  // a row shows failed
    hangs,   // the run waits for ever in one row (the switch check waits without limit)
    escapes, // a real fault, and still every row passed
};

// "passes", "caught", "hangs", "escapes".
const char* outcome_kind_text(outcome_kind k);

// A screen line that must read exactly so (trailing blanks cut), such as the
// unsupported machine's warning under the board.
struct line_expectation {
    std::string station; // "slave" or "master"
    int row;             // 1-based
    std::string text;
};

// A status cell that must read exactly so (column 27 on, trailing blanks cut).
struct cell_expectation {
    int row;
    std::string text;
};

struct expected_outcome {
    outcome_kind kind = outcome_kind::passes;
    std::array<verdict, BOARD_ROW_COUNT> rows{}; // in board order (BOARD_ROWS)
    std::string message;                         // row 21, trailing blanks cut; "" an empty line
    bool master_row20_matters = false;
    std::string master_row20;                    // when it matters: the master's row 20, trailing blanks cut
    std::vector<cell_expectation> cells;
    std::vector<line_expectation> lines;
    std::string reason; // how the algorithm catches it, or why it cannot
};

struct catalog_entry {
    std::string name;          // what --scenario takes: "buffer-stuck-0-first-pass"
    std::string fault_class;   // "buffer stuck-at", "network", ...
    std::string description;
    std::string scenario_text; // scenario file lines applied to the default scenario
    expected_outcome expect;
};

// Every entry, healthy first, then class by class.
const std::vector<catalog_entry>& fault_catalog_entries();

// The entry of that name, or nullptr.
const catalog_entry* find_catalog_entry(std::string_view name);

// The scenario an entry runs: the default scenario changed by its text,
// named after the entry.
scenario catalog_scenario(const catalog_entry& entry);

// As find_builtin_scenario, for the catalog's names; false if there is none.
bool find_catalog_scenario(std::string_view name, scenario& out);

// What an entry breaks, from its scenario text: "slave:buffer.stuck_bit:...",
// "station master absent", "cable absent"; several joined by "; "; "none".
std::string fault_text_of(std::string_view scenario_text);

// Index of a board row (4 .. 14) in BOARD_ROWS, or -1.
int board_index(int row);

// One line: "caught by Buffer ram data test", "hangs in Dip switch test",
// "escapes", "passes".
std::string expected_summary(const expected_outcome& e);

// `testbench faults`: every catalog entry (name, class, fault, expected
// outcome, and why).
void print_catalog(std::FILE* out);
