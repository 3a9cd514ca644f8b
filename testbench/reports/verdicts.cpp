#include "testbench/reports/verdicts.h"

using namespace sim;

namespace {

constexpr std::string_view CELL_PASSED = "passed";
constexpr std::string_view CELL_FAILED = "***  failed  ***";
constexpr std::string_view CELL_TESTING = " testing ....";
constexpr std::string_view CELL_COMPLETED = "completed";
constexpr int INITIALISATION_ROW = 4;

// The cell begins with the text, and the text ends there or at a blank or
// punctuation: "passed" in "passed  -  ..." but not in "passedX".
bool begins_with_word(std::string_view cell, std::string_view text) {
    if (cell.substr(0, text.size()) != text)
        return false;
    if (cell.size() == text.size())
        return true;
    const char next = cell[text.size()];
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9'));
}

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

const char* verdict_text(verdict v) {
    switch (v) {
    case verdict::passed:
        return "passed";
    case verdict::failed:
        return "failed";
    case verdict::not_done:
        return "not done";
    case verdict::testing:
        return "testing";
    }
    return "not done";
}

std::string screen_row(const console_model& screen, int row) { return screen.row_text(row); }

std::string screen_row_trimmed(const console_model& screen, int row) { return screen.row_trimmed(row); }

bool cell_reverse(const console_model& screen, int row, int column) { return screen.reverse_at(row, column); }

std::vector<std::string> screen_lines(const console_model& screen) {
    std::vector<std::string> lines;
    lines.reserve(SCREEN_ROWS);
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        lines.push_back(screen.row_trimmed(row));
    return lines;
}

// A cell is read as a person reads it: by the text it begins with. What
// stands behind that text is an old tail or something another write left
// there (the unsupported machine's warning lands in row 12), not a verdict.
verdict verdict_of_cell(int row, std::string_view cell) {
    if (begins_with_word(cell, CELL_TESTING))
        return verdict::testing; // row 9 shows the switch display behind it
    if (begins_with_word(cell, CELL_FAILED))
        return verdict::failed;
    if (begins_with_word(cell, CELL_PASSED))
        return verdict::passed; // row 10's "passed  -  firmware version number 2B" too
    if (row == INITIALISATION_ROW && begins_with_word(cell, CELL_COMPLETED))
        return verdict::passed;
    return verdict::not_done;
}

board_reading read_board(const console_model& slave_screen) {
    board_reading board{};
    for (std::size_t i = 0; i < BOARD_ROWS.size(); ++i) {
        const board_row_spec& spec = BOARD_ROWS[i];
        const std::string text = slave_screen.row_text(spec.row);
        row_verdict& r = board.rows[i];
        r.row = spec.row;
        r.label = spec.label;
        r.cell = trim_right(text.substr(STATUS_COLUMN - 1));
        // The label stands at column 1, blanks up to the status cell.
        std::string label_part = text.substr(0, STATUS_COLUMN - 1);
        const bool label_in_place = trim_right(label_part) == spec.label;
        r.result = label_in_place ? verdict_of_cell(spec.row, r.cell) : verdict::not_done;
    }
    board.message_line = slave_screen.row_trimmed(MESSAGE_ROW);
    board.stopped_banner = slave_screen.row_trimmed(BANNER_ROW) == TEXT_STOPPED_BANNER;
    return board;
}

bool all_passed(const board_reading& board) {
    for (const row_verdict& r : board.rows)
        if (r.result != verdict::passed)
            return false;
    return true;
}

const row_verdict* row_under_test(const board_reading& board) {
    for (const row_verdict& r : board.rows)
        if (r.result == verdict::testing)
            return &r;
    return nullptr;
}
