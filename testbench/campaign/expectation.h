#pragma once
// What a run is expected to show, in the board's terms: the kind of outcome,
// every row's verdict, the message line, the master's row 20 where it tells
// something, and any status cell or screen line that must read exactly so.
// The fault catalog writes its expectations in these terms, random
// campaigns compute them, and judging compares an observation with them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testbench/reports/verdicts.h"

inline constexpr std::size_t BOARD_ROW_COUNT = BOARD_ROWS.size();

// The board's rows by the checks they show.
inline constexpr int ROW_BUFFER_DATA = 5;
inline constexpr int ROW_BUFFER_ADDRESS = 6;
inline constexpr int ROW_6801_RAM = 7;
inline constexpr int ROW_DIP_SWITCHES = 9;
inline constexpr int ROW_FIRMWARE = 10;
inline constexpr int ROW_NETWORK_ECHO = 11;
inline constexpr int ROW_INTERRUPT = 12;
inline constexpr int ROW_TRANSMISSION = 13;
inline constexpr int ROW_RECEPTION = 14;
// The master's message row.
inline constexpr int MASTER_MESSAGE_ROW = 20;

// What a fault does to a run, as the operator would tell it.
enum class outcome_kind : std::uint8_t {
    passes,  // no fault, or one the kit has no business seeing: every row passed
    caught,  // a row shows failed
    hangs,   // the run waits for ever in one row (the switch check waits without limit)
    escapes, // a real fault, and still every row passed
};
inline constexpr std::size_t OUTCOME_KIND_COUNT = static_cast<std::size_t>(outcome_kind::escapes) + 1; // after the last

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

// Index of a board row (4 .. 14) in BOARD_ROWS, or -1.
int board_index(int row);

// Index in BOARD_ROWS of the first row showing v, or -1.
int first_row(const std::array<verdict, BOARD_ROW_COUNT>& rows, verdict v);

// One line: "caught by Buffer ram data test", "hangs in Dip switch test",
// "escapes", "passes".
std::string expected_summary(const expected_outcome& e);
