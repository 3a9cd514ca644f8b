#pragma once
// Reading the slave's status board off its screen: what a person watching the
// console would say about each of the ten rows 4 to 14.
//
// A row's status cell starts at column 27 and is read by the text it begins
// with, whatever stands behind it: "passed" (row 10's "passed  -  firmware
// version number 2B" too) is passed; row 4 is passed when it shows
// "completed"; "***  failed  ***" is failed; " testing ...." (in row 9
// followed by the switch display) is testing; "not done", an empty cell and
// anything else, including a row whose label is not where the board puts it,
// is not done.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/console_model.h"

inline constexpr int SCREEN_ROWS = 24;
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int STATUS_COLUMN = 27;
inline constexpr int MESSAGE_ROW = 21;
inline constexpr int BANNER_ROW = 23;
inline constexpr std::string_view TEXT_STOPPED_BANNER =
    " ***********************   PROGRAM  STOPPED   *************************";

enum class verdict : std::uint8_t { passed, failed, not_done, testing };
inline constexpr std::size_t VERDICT_COUNT = static_cast<std::size_t>(verdict::testing) + 1; // after the last

// "passed", "failed", "not done", "testing".
const char* verdict_text(verdict v);

struct board_row_spec {
    int row;
    std::string_view label;
};

// The ten rows of the slave's board, in board order.
inline constexpr std::array<board_row_spec, 10> BOARD_ROWS{{
    {4, "Program initialisation"},
    {5, "Buffer ram data test"},
    {6, "Buffer ram address test"},
    {7, "6801 ram address test"},
    {9, "Dip switch test"},
    {10, "Card firmware"},
    {11, "Network echo test"},
    {12, "Interrupt test"},
    {13, "Transmission test"},
    {14, "Reception test"},
}};

struct row_verdict {
    int row;
    std::string_view label;
    verdict result;
    std::string cell; // the status cell as shown, column 27 on, trailing blanks cut
};

struct board_reading {
    std::array<row_verdict, 10> rows;
    std::string message_line; // row 21, trailing blanks cut
    bool stopped_banner;      // row 23 shows the closing banner
};

// One screen row (1-based) as text, 80 characters (a byte that is not
// printable ASCII shows as the model's stand-in); trimmed: trailing blanks cut.
std::string screen_row(const sim::console_model& screen, int row);
// Whether the cell (1-based) is in reverse video.
bool cell_reverse(const sim::console_model& screen, int row, int column);
std::string screen_row_trimmed(const sim::console_model& screen, int row);
// All 24 rows, trailing blanks cut.
std::vector<std::string> screen_lines(const sim::console_model& screen);

// Reads one row's status cell text into a verdict.
verdict verdict_of_cell(int row, std::string_view cell);

board_reading read_board(const sim::console_model& slave_screen);

// Every row from 4 to 14 passed.
bool all_passed(const board_reading& board);

// The row whose cell shows " testing ....", or nullptr.
const row_verdict* row_under_test(const board_reading& board);
