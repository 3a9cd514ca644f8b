/*
 * Checks the operator board by sending its output through a capture into a modelled screen, then
 * looking at both the raw bytes and the resulting cells. draw_board paints the fixed rows and
 * needs a flush by the caller before its screen is examined. show_status then overwrites the
 * status cell of one row, and show_message replaces the message line, row 21. The two differ on
 * purpose in the tests: a status leaves old characters behind it, a message does not.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <cstdio>
#include <string>

#include "console/board.h"
#include "tests/support/console_capture.h"
#include "tests/support/hex_text.h"
#include "tests/support/screen_golden.h"

using namespace sim;

namespace {

// cell() needs a row that still has at least 26 characters after trimming; on a shorter one substr
// throws std::out_of_range and the test fails.
class board_test : public ::testing::Test {
protected:
    // The cell of a row from column 27, trailing blanks cut.
    std::string cell(int row) const { return cap.screen().row_trimmed(row).substr(STATUS_COLUMN - 1); }

    console_capture cap;
};

TEST_F(board_test, drawn_board_shows_every_row_with_the_cursor_hidden_on_row_15) {
    draw_board();
    cap.flush();
    EXPECT_SCREEN(cap.screen(), "slave_board_drawn");
    EXPECT_EQ(cap.screen().cursor_row(), 15);
    EXPECT_EQ(cap.screen().cursor_column(), 1);
    EXPECT_TRUE(cap.screen().cursor_hidden());
}

TEST_F(board_test, banner_is_79_characters_with_its_words_at_their_columns) {
    draw_board();
    cap.flush();
    const std::string banner = cap.screen().row_trimmed(1);
    EXPECT_EQ(banner.size(), 79u) << "banner \"" << banner << "\"";
    // find counts from 0, so index 13 is screen column 14.
    EXPECT_EQ(banner.find("Network"), 13u);
    EXPECT_EQ(banner.find("SLAVE"), 46u);
    EXPECT_EQ(banner.find("QUORLA"), 67u);
    EXPECT_EQ(banner.substr(76), "1.0");
    // The label and its padding take 26 characters, which puts "not done" at column 27, the place
    // show_status writes to.
    EXPECT_EQ(cap.screen().row_trimmed(4), "Program initialisation    not done");
}

TEST_F(board_test, draw_board_does_not_flush_and_every_literal_ends_in_a_newline) {
    draw_board();
    // Taken before cap.flush(), so it holds just what had left the output buffer by itself.
    const std::string reached = cap.bytes();
    // The literal is split after \x1b because E is a hex digit and would otherwise become part of
    // the escape.
    EXPECT_EQ(reached.substr(0, 5), "\x1b" "E\x1b" "x5");
    EXPECT_EQ(reached.back(), '\n') << "the last row literal is written out by its newline";
    cap.flush();
    EXPECT_EQ(cap.bytes(), reached) << "nothing was held back";
}

struct status_case {
    const char* name;
    const char* before;
    const char* text;
    const char* cell_after; // from column 27, trailing blanks cut
    int cursor_column;
};
void PrintTo(const status_case& c, std::ostream* os) { *os << c.name; }

class show_status_test : public board_test, public ::testing::WithParamInterface<status_case> {};

TEST_P(show_status_test, writes_over_the_cell_without_erasing_it) {
    const status_case& c = GetParam();
    draw_board();
    show_status(13, c.before);
    // Drops the bytes of the board and the first status but keeps the screen, so the byte check
    // sees the second call and the cell check sees both.
    cap.clear_bytes();
    show_status(13, c.text);
    EXPECT_EQ(cell(13), c.cell_after) << "row 13 from column 27";
    EXPECT_EQ(cap.screen().row_text(13).substr(0, 26), "Transmission test         ");
    EXPECT_EQ(cap.screen().cursor_row(), 13);
    EXPECT_EQ(cap.screen().cursor_column(), c.cursor_column) << "the cursor stands behind the text";
    // Row and column are sent with 31 added: 13 + 31 = 0x2C and 27 + 31 = 0x3A.
    EXPECT_EQ(hex_bytes(cap.bytes().substr(0, 4)), "1B 59 2C 3A") << "row 13, column 27, flushed";
}

// The cursor ends at 27 plus the text length, so "passed" with its 13 blanks stops at 46. Those
// blanks are what wipes out " testing ....", while "abc" covers three letters of "not done" and
// leaves " done" standing. The last case has to be printed as data: used as a format, its %s, %d
// and %n would fetch arguments that were not passed.
INSTANTIATE_TEST_SUITE_P(
    console, show_status_test,
    ::testing::Values(status_case{"passed_over_testing", " testing ....", "passed             ", "passed", 46},
                      status_case{"three_letters_over_not_done", "not done", "abc", "abc done", 30},
                      status_case{"longer_over_shorter", "ab", "***  failed  *** ", "***  failed  ***", 44},
                      status_case{"per_cent_shown_as_itself", "not done", "100% %s %d %n", "100% %s %d %n", 40}),
    case_name{});

TEST_F(board_test, show_message_with_highlight_brackets_the_text_in_reverse_video) {
    show_message(1, "Set all switches UP");
    // The order is address row 21 (0x34 - 31), erase to the end of the line, reverse on, text,
    // reverse off. The erase precedes the reverse video, and switching it off at the end keeps
    // later output normal.
    EXPECT_EQ(hex_bytes(cap.bytes()),
              "1B 59 34 20 1B 4B 1B 70 " + hex_bytes(std::string("Set all switches UP")) + " 1B 71");
    EXPECT_EQ(cap.screen().row_trimmed(21), "Set all switches UP");
    const std::vector<cell_position> reversed = cap.screen().reverse_cells();
    // ASSERT stops the test here, because front() and back() on an empty vector are undefined.
    ASSERT_EQ(reversed.size(), 19u);
    EXPECT_EQ(reversed.front(), (cell_position{21, 1}));
    EXPECT_EQ(reversed.back(), (cell_position{21, 19}));
    EXPECT_FALSE(cap.screen().reverse_mode()) << "reverse video is off again after the message";
}

TEST_F(board_test, show_message_without_highlight_sends_no_reverse_video) {
    show_message(0, "100% %s");
    EXPECT_EQ(hex_bytes(cap.bytes()), "1B 59 34 20 1B 4B " + hex_bytes(std::string("100% %s")));
    EXPECT_EQ(cap.screen().row_trimmed(21), "100% %s");
    EXPECT_TRUE(cap.screen().reverse_cells().empty());
}

TEST_F(board_test, message_replaces_the_whole_line_and_a_blank_clears_it) {
    show_message(1, "a long instruction to the operator");
    show_message(0, "short");
    EXPECT_EQ(cap.screen().row_trimmed(21), "short");
    EXPECT_TRUE(cap.screen().reverse_cells().empty()) << "the old reverse cells were erased";
    // The erase clears "short", and the single blank then written moves the cursor to column 2.
    show_message(0, " ");
    EXPECT_EQ(cap.screen().row_trimmed(21), "");
    EXPECT_EQ(cap.screen().cursor_column(), 2);
}

} // namespace
