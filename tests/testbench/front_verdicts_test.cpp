// Verdicts read off the slave's screen, built by feeding the terminal model
// the bytes the slave writes.
#include <ostream>

#include <gtest/gtest.h>

#include "tests/testbench/front_screens.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/verdicts.h"

using namespace sim;

using namespace front_test;

namespace {

// Lists every row with its verdict and raw cell, so that a failed comparison shows the whole
// board.
std::string board_text(const board_reading& b) {
    std::string s;
    for (const row_verdict& r : b.rows)
        s += "row " + std::to_string(r.row) + " " + std::string(r.label) + ": " + verdict_text(r.result) + " [" + r.cell + "]\n";
    return s;
}

// A screen's bytes and what must be read from them. The verdicts go by position and not by row
// number: row 8 is blank, so index 4 is row 9 and index 9 is row 14.
struct board_case {
    const char* name;
    std::string bytes;
    // Verdicts of rows 4, 5, 6, 7, 9, 10, 11, 12, 13, 14.
    std::array<verdict, 10> expected;
    std::string message_line;
};

// A failing row is named, not dumped as bytes.
void PrintTo(const board_case& c, std::ostream* os) { *os << c.name; }

constexpr verdict P = verdict::passed;
constexpr verdict F = verdict::failed;
constexpr verdict N = verdict::not_done;
constexpr verdict T = verdict::testing;

// The last cases test how strictly a cell is read. "passedly" covers "not done" exactly and
// "testing" leaves its last letter, giving "testinge"; neither counts as a verdict. "abc" leaves
// "abc done", which is still not done. In the case with a warning, FAILED is four characters
// longer than TESTING, so it covers "help" and the rest of the warning stays behind it, yet the
// row must read as failed. An empty screen reads as not done throughout.
std::vector<board_case> board_cases() {
    const std::string started = board_bytes() + status_bytes(4, COMPLETED);
    // The run up to the point where the echo test on row 11 would start, shared by the cases that
    // go wrong from there on.
    std::string upto_echo = started;
    for (const int row : {5, 6, 7, 9})
        upto_echo += status_bytes(row, TESTING) + status_bytes(row, PASSED);
    // The firmware case cuts this string at the first cursor move to row 10, which is the one
    // before TESTING. It keeps rows 4 to 9 as passed and writes its own row 10, so this move must
    // not appear earlier in the string.
    upto_echo += status_bytes(10, TESTING) + go(10, STATUS_COLUMN) + "\x1bK" + "passed  -  firmware version number 2B";
    return {
        {"board_just_drawn", board_bytes(), {N, N, N, N, N, N, N, N, N, N}, ""},
        {"initialisation_completed", started, {P, N, N, N, N, N, N, N, N, N}, ""},
        {"all_passed", all_passed_bytes(), {P, P, P, P, P, P, P, P, P, P}, ""},
        {"first_check_failed",
         started + status_bytes(5, TESTING) + status_bytes(5, FAILED) + go(BANNER_ROW, 1) + std::string(TEXT_STOPPED_BANNER) + "\n",
         {P, F, N, N, N, N, N, N, N, N},
         ""},
        {"buffer_check_testing", started + status_bytes(5, TESTING), {P, T, N, N, N, N, N, N, N, N}, ""},
        {"switch_check_waiting_with_display",
         started + status_bytes(5, PASSED) + status_bytes(6, PASSED) + status_bytes(7, PASSED) + status_bytes(9, TESTING) +
             message_bytes(" turn down ( off ) the dip switches one by one ", true) + go(9, 40) + "\x1bp SW 1 \x1bq SW 2 \x1bq SW 3 \x1bq SW 4 \x1bq SW 5 \x1bq SW 6 \x1bq",
         {P, P, P, P, T, N, N, N, N, N},
         " turn down ( off ) the dip switches one by one"},
        {"echo_failed_with_message",
         upto_echo + status_bytes(11, TESTING) + status_bytes(11, FAILED) + message_bytes("no other station found", false),
         {P, P, P, P, P, P, F, N, N, N},
         "no other station found"},
        {"interrupt_failed_run_goes_on",
         upto_echo + status_bytes(11, PASSED) + status_bytes(12, TESTING) + status_bytes(12, FAILED) + status_bytes(13, TESTING),
         {P, P, P, P, P, P, P, F, T, N},
         ""},
        {"firmware_identity_failed",
         upto_echo.substr(0, upto_echo.find(go(10, STATUS_COLUMN))) + status_bytes(10, TESTING) + status_bytes(10, FAILED) +
             message_bytes("Firmware seems to be suffering identity crisis", false),
         {P, P, P, P, P, F, N, N, N, N},
         "Firmware seems to be suffering identity crisis"},
        {"failed_with_a_warning_behind_it",
         upto_echo + status_bytes(11, PASSED) + status_bytes(12, TESTING) + "help, I'm trapped in a Q9 ! \n" + status_bytes(12, FAILED),
         {P, P, P, P, P, P, P, F, N, N},
         ""},
        {"a_word_that_only_begins_like_a_verdict", started + status_bytes(5, "passedly") + status_bytes(6, "testing"),
         {P, N, N, N, N, N, N, N, N, N},
         ""},
        {"short_text_over_not_done_leaves_its_tail", started + status_bytes(5, "abc"), {P, N, N, N, N, N, N, N, N, N}, ""},
        {"blank_screen", "", {N, N, N, N, N, N, N, N, N, N}, ""},
    };
}

class board_verdicts : public testing::TestWithParam<board_case> {};

// Goes the whole way from bytes to verdicts: the terminal model draws the screen and read_board
// reads it back.
TEST_P(board_verdicts, each_row_reads_as_expected) {
    const board_case& c = GetParam();
    const board_reading b = read_board(screen_of(c.bytes));
    // The index runs over the rows read and is used for expected as well, so both must hold the
    // same ten rows in the same order.
    for (std::size_t i = 0; i < b.rows.size(); ++i)
        EXPECT_EQ(verdict_text(b.rows[i].result), std::string(verdict_text(c.expected[i])))
            << "row " << b.rows[i].row << " \"" << b.rows[i].label << "\" shows \"" << b.rows[i].cell << "\"\nwhole board:\n"
            << board_text(b);
    EXPECT_EQ(b.message_line, c.message_line) << "message line (row 21)";
    const std::array<verdict, 10> every_row_passed{P, P, P, P, P, P, P, P, P, P};
    // Checked for every case and in both directions: all_passed must be true for ten passes and
    // false as soon as one row is anything else.
    EXPECT_EQ(all_passed(b), c.expected == every_row_passed);
}

INSTANTIATE_TEST_SUITE_P(screens, board_verdicts, testing::ValuesIn(board_cases()),
                         [](const testing::TestParamInfo<board_case>& i) { return std::string(i.param.name); });

TEST(board_reading, labels_and_cells_come_from_the_screen) {
    const board_reading b = read_board(screen_of(all_passed_bytes()));
    EXPECT_EQ(b.rows[0].label, "Program initialisation");
    // Row 4 says "completed" where the others say "passed", and it counts as passed too. The
    // blanks that pad the text on the screen are not part of the cell.
    EXPECT_EQ(b.rows[0].cell, "completed");
    // Index 5 is row 10, since the blank row 8 has no entry.
    EXPECT_EQ(b.rows[5].row, 10);
    EXPECT_EQ(b.rows[5].cell, "passed  -  firmware version number 2B");
    EXPECT_EQ(b.rows[9].label, "Reception test");
    EXPECT_TRUE(b.stopped_banner) << "row 23: \"" << screen_of(all_passed_bytes()).row_trimmed(BANNER_ROW) << "\"";
}

TEST(board_reading, row_under_test_names_the_check_running) {
    // Rows 4 and 5 are finished and row 6 is testing, so the search has to go past passed rows and
    // stop before those not done.
    const board_reading b = read_board(screen_of(board_bytes() + status_bytes(4, COMPLETED) + status_bytes(5, PASSED) + status_bytes(6, TESTING)));
    const row_verdict* r = row_under_test(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->label, "Buffer ram address test");
    // With no row testing there is nothing to name, and the answer is a null pointer that callers
    // must check for.
    EXPECT_EQ(row_under_test(read_board(screen_of(all_passed_bytes()))), nullptr);
}

TEST(board_reading, a_row_whose_label_moved_is_not_done) {
    // Something scrolled the board up one row: the cells no longer stand
    // beside their labels.
    std::string bytes = all_passed_bytes() + go(24, 1) + "\n";
    // The newline on row 24 moves everything up, so row 4 now shows the buffer data test and its
    // "passed". A reader that looked only at the cell would still report a pass there; the label
    // has to match as well.
    const board_reading b = read_board(screen_of(bytes));
    for (const row_verdict& r : b.rows)
        EXPECT_EQ(r.result, verdict::not_done) << "row " << r.row << " \"" << r.label << "\" shows \"" << r.cell << "\"";
}

// A slave's screen together with the way the run ended, and the exit status the two must give.
struct exit_case {
    const char* name;
    std::string slave_bytes;
    run_end end;
    int status;
};

// A failing row is named, not dumped as bytes.
void PrintTo(const exit_case& c, std::ostream* os) { *os << c.name; }

class exit_status : public testing::TestWithParam<exit_case> {};

TEST_P(exit_status, follows_the_board_and_the_run_end) {
    // record_of marks the run as ended by the slave's halt, so the case's own end has to be set
    // afterwards. The master shows the same idle board in every case.
    run_record r = record_of(GetParam().slave_bytes, master_board_bytes());
    r.end = GetParam().end;
    EXPECT_EQ(exit_status_of(r), GetParam().status) << "bench error: " << bench_error_of(r);
}

// The status is 0 only when the slave halted with all rows passed, and 1 when it halted with a row
// failed or not done. A run that ended any other way here gives 2, and that outranks the board: a
// crashed station or an interruption gives 2 even with every row passed.
INSTANTIATE_TEST_SUITE_P(
    runs, exit_status,
    testing::Values(exit_case{"all_passed", all_passed_bytes(), run_end::slave_halted, 0},
                    exit_case{"a_row_failed", board_bytes() + status_bytes(4, COMPLETED) + status_bytes(5, FAILED), run_end::slave_halted, 1},
                    exit_case{"rows_not_done", board_bytes() + status_bytes(4, COMPLETED), run_end::slave_halted, 1},
                    exit_case{"past_the_bound", board_bytes() + status_bytes(4, COMPLETED) + status_bytes(9, TESTING), run_end::virtual_bound, 2},
                    exit_case{"station_crashed_after_all_passed", all_passed_bytes(), run_end::station_failed, 2},
                    exit_case{"interrupted", all_passed_bytes(), run_end::interrupted, 2}),
    [](const testing::TestParamInfo<exit_case>& i) { return std::string(i.param.name); });

} // namespace
