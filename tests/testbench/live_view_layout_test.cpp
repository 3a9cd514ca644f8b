// The live view's layout at given terminal sizes, without a terminal: which
// form it takes, which console rows it shows, and where the switch panel,
// the status line and the key hints stand; the texts of those lines.
#include <algorithm>
#include <ostream>

#include <gtest/gtest.h>

#include "testbench/live_view_layout.h"

using namespace sim;

namespace {

// The rows the slave's board writes (banner, rows 4 to 14, the message line,
// the closing banner); every other row is blank.
blank_rows slave_board() {
    // Rows are numbered from 1 on the console and from 0 in the array, hence the row - 1 below.
    // The fourteen rows cleared here leave ten blank (2, 3, 8, 16 to 20, 22 and 24), the only ones
    // the expected folds in SIZES draw on.
    blank_rows blank{};
    blank.fill(true);
    for (const int row : {1, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 21, 23})
        blank[static_cast<std::size_t>(row - 1)] = false;
    return blank;
}

// Takes the board by value, so the caller's rows stay as they were and only the returned copy has
// text in the extra row.
blank_rows with_text_in(blank_rows blank, int row) {
    blank[static_cast<std::size_t>(row - 1)] = false;
    return blank;
}

// One terminal size and the layout expected there. For a too_small case only the form is compared,
// so its title and folded values count for nothing.
struct size_case {
    const char* name;
    int columns, lines;
    std::size_t stations;
    blank_rows blank;
    view_form form;
    bool title;
    std::vector<int> folded; // the console rows not shown
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's bytes.
void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }

class layout_at : public testing::TestWithParam<size_case> {};

TEST_P(layout_at, keeps_the_rows_with_text_and_the_three_lines_below) {
    const size_case& c = GetParam();
    const view_layout l = lay_out_view(c.columns, c.lines, c.stations, c.blank);
    // An assertion, not an expectation: the rows checked below mean something only when the form
    // is the expected one.
    ASSERT_EQ(l.form, c.form) << c.columns << "x" << c.lines;
    if (c.form == view_form::too_small)
        return;
    // A negative title_row stands for a layout without a title line.
    EXPECT_EQ(l.title_row >= 0, c.title);
    std::vector<int> folded;
    // Collects the rows missing from console_rows in ascending order, so each case must list its
    // folded rows in that order too.
    for (int row = 1; row <= VIEW_CONSOLE_ROWS; ++row)
        if (std::find(l.console_rows.begin(), l.console_rows.end(), row) == l.console_rows.end())
            folded.push_back(row);
    EXPECT_EQ(folded, c.folded) << "the console rows folded away";
    EXPECT_TRUE(std::is_sorted(l.console_rows.begin(), l.console_rows.end())) << "rows stay in their order";

    // Every line of the view on the terminal, none on another.
    std::vector<int> used;
    if (l.title_row >= 0)
        used.push_back(l.title_row);
    // The shown rows stand on consecutive terminal lines from console_top, with no gap where a row
    // was folded: with 2 and 3 gone, row 4 comes right below row 1.
    for (std::size_t k = 0; k < l.console_rows.size(); ++k)
        used.push_back(l.console_top + static_cast<int>(k));
    used.insert(used.end(), {l.panel_row, l.status_row, l.keys_row});
    std::vector<int> sorted = used;
    // adjacent_find sees only neighbours, so the lines are sorted first to bring any shared line
    // number together.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two things on one line";
    for (const int y : used) {
        EXPECT_GE(y, 0);
        EXPECT_LT(y, c.lines) << "a line of the view below the terminal";
    }
    // The right-hand screen must end within the terminal, counted from its left column over a full
    // console width.
    if (c.form == view_form::side_by_side) {
        EXPECT_LE(l.second_left + VIEW_CONSOLE_COLUMNS, c.columns);
    }
}

// The panel, status and keys lines take three lines, so all 24 console rows need 27 and a title
// needs a 28th. At 80x24 there is room for 21 rows and three fold; at 19 lines there is room for
// 16 and eight fold. Text in row 2 keeps that row and folds row 22 instead; text in row 8 makes
// row 20 fold in its place.
const size_case SIZES[] = {
    // The standard terminal: the three rows the programs never write go.
    {"standard_80x24", 80, 24, 2, slave_board(), view_form::one_screen, false, {2, 3, 24}},
    {"standard_80x24_text_in_row_2", 80, 24, 2, with_text_in(slave_board(), 2), view_form::one_screen, false, {3, 22, 24}},
    {"tall_enough_for_everything", 80, 27, 2, slave_board(), view_form::one_screen, false, {}},
    {"title_when_a_line_is_left", 100, 28, 2, slave_board(), view_form::one_screen, true, {}},
    {"smallest_usable", MIN_VIEW_COLUMNS, MIN_VIEW_LINES, 2, slave_board(), view_form::one_screen, false,
     {2, 3, 8, 17, 18, 19, 22, 24}},
    {"smallest_usable_text_where_it_folds", MIN_VIEW_COLUMNS, MIN_VIEW_LINES, 2, with_text_in(slave_board(), 8),
     view_form::one_screen, false, {2, 3, 17, 18, 19, 20, 22, 24}},
    {"one_line_short", MIN_VIEW_COLUMNS, MIN_VIEW_LINES - 1, 2, slave_board(), view_form::too_small, false, {}},
    {"one_column_short", MIN_VIEW_COLUMNS - 1, 40, 2, slave_board(), view_form::too_small, false, {}},
    {"side_by_side_just", VIEW_SIDE_BY_SIDE_COLUMNS, 24, 2, slave_board(), view_form::side_by_side, false, {2, 3, 24}},
    {"side_by_side_large", 170, 45, 2, slave_board(), view_form::side_by_side, true, {}},
    {"wide_but_one_station", 170, 45, 1, slave_board(), view_form::one_screen, true, {}},
    {"one_column_short_of_side_by_side", VIEW_SIDE_BY_SIDE_COLUMNS - 1, 45, 2, slave_board(), view_form::one_screen, true, {}},
};

INSTANTIATE_TEST_SUITE_P(sizes, layout_at, testing::ValuesIn(SIZES),
                         [](const testing::TestParamInfo<size_case>& i) { return std::string(i.param.name); });

// The two constants are pinned to literals because the notice is searched for the literal text
// 80x19; a change of the minimum has to be made in both places.
TEST(layout, the_smallest_usable_size_is_the_one_the_notice_names) {
    EXPECT_EQ(MIN_VIEW_COLUMNS, 80);
    EXPECT_EQ(MIN_VIEW_LINES, 19);
    bool names_it = false;
    for (const std::string& line : too_small_notice(60, 15)) {
        EXPECT_LE(line.size(), 60u) << line;
        names_it = names_it || line.find("80x19") != std::string::npos;
    }
    EXPECT_TRUE(names_it) << "the notice says what size the view needs";
    // The lines are joined because the terminal's present size may stand on whichever line the
    // wrapping puts it.
    std::string said;
    for (const std::string& line : too_small_notice(60, 15))
        said += line + " ";
    EXPECT_NE(said.find("60x15"), std::string::npos) << said;
    for (const std::string& line : too_small_notice(20, 5))
        EXPECT_LE(line.size(), 20u) << "a narrow terminal still gets the notice in its width: " << line;
}

TEST(keys_line, names_tab_and_the_other_screen_when_one_is_shown) {
    const std::string keys = keys_line(false, "slave", "master", false, 80);
    EXPECT_NE(keys.find("Tab: master"), std::string::npos) << keys;
    EXPECT_NE(keys.find("[slave]"), std::string::npos) << keys;
    EXPECT_NE(keys.find("q quit"), std::string::npos) << keys;
    EXPECT_EQ(keys.find("1-6"), std::string::npos) << "no switch keys without the interactive operator: " << keys;
    const std::string interactive = keys_line(true, "slave", "master", false, 80);
    EXPECT_NE(interactive.find("1-6 switch"), std::string::npos) << interactive;
    EXPECT_NE(interactive.find("q quit"), std::string::npos) << "the hints fit 80 columns: " << interactive;
    // Empty screen names mean that no other screen is there to switch to, so the Tab hint goes.
    EXPECT_EQ(keys_line(false, "", "", false, 80).find("Tab"), std::string::npos) << "no Tab side by side";
    const std::string ended = keys_line(false, "slave", "master", true, 80);
    EXPECT_NE(ended.find("Run over"), std::string::npos) << ended;
    EXPECT_NE(ended.find("q, Enter or Esc: leave"), std::string::npos) << ended;
    // At 30 columns the hints no longer fit, and the line must be cut to the width.
    EXPECT_LE(keys_line(true, "slave", "master", false, 30).size(), 30u);
}

TEST(status_line, shows_the_pace_achieved_beside_the_pace_set) {
    // The arguments are virtual time, pace achieved, pace set, the check under test, the link text
    // and the width. A set pace of 0 reads as max, and a negative achieved pace leaves only the
    // set one, while an achieved 0 is a real measurement and is shown.
    EXPECT_EQ(status_line(12'345 * VT_MS, 0.98, 1, "Dip switch test", "yes", 200),
              "virtual 12.345 s  pace x0.98 (set x1)  testing: Dip switch test  link: \"yes\"");
    EXPECT_EQ(status_line(2 * VT_S, 187.4, 0, "", "", 200), "virtual 2.000 s  pace x187 (set max)");
    EXPECT_EQ(status_line(0, -1, 0.25, "", "", 200), "virtual 0.000 s  pace x0.25") << "nothing achieved yet";
    EXPECT_EQ(status_line(0, 0, 4, "", "", 200), "virtual 0.000 s  pace x0 (set x4)") << "a run held still";
    // Exactly 40, not merely at most: the full text is longer and is cut at the width.
    EXPECT_EQ(status_line(0, 1, 1, "Dip switch test", "a long text on the link", 40).size(), 40u);
    EXPECT_EQ(ended_lines(6'173 * VT_MS, "every check passed", 80),
              std::vector<std::string>{"virtual 6.173 s  over: every check passed"});
    // The first line breaks at a space: up to "its" it has 78 characters, and " bound" would make
    // it 84, past the 80 allowed.
    const std::vector<std::string> two =
        ended_lines(60 * VT_S, "the bench could not finish the run: the run passed its bound of 60 s of virtual time", 80);
    ASSERT_EQ(two.size(), 2u) << "a long result goes on a second line";
    EXPECT_EQ(two[0], "virtual 60.000 s  over: the bench could not finish the run: the run passed its");
    EXPECT_EQ(two[1], "bound of 60 s of virtual time");
}

// Precision falls as the pace grows: two decimals at 1, one at 12.34, none at 512. A pace as small
// as 1/64 is written as a fraction, since two decimals would show little of it.
TEST(pace_text, reads_at_every_pace) {
    EXPECT_EQ(pace_text(1), "x1.00");
    EXPECT_EQ(pace_text(12.34), "x12.3");
    EXPECT_EQ(pace_text(512), "x512");
    EXPECT_EQ(pace_text(1.0 / 64), "x1/64");
    EXPECT_EQ(pace_text(0), "x0");
}

TEST(panel_line, down_in_reverse_video_and_moves_on_their_way) {
    // Bit 0 is switch 1. The first mask, 0x05, has switches 1 and 3 down now; the second, 0x07,
    // has 1, 2 and 3 down once the moves are done. Only switch 2 differs, so it alone shows a
    // move, and it is not in reverse video while still up.
    const std::vector<view_piece> pieces = panel_line(0x05, 0x07, true, "3 down at 2.680 s");
    std::string text;
    std::vector<std::string> reversed;
    for (const view_piece& p : pieces) {
        text += p.text;
        if (p.reverse)
            reversed.push_back(p.text);
    }
    EXPECT_EQ(reversed, (std::vector<std::string>{"1 down", "3 down"})) << text;
    EXPECT_NE(text.find("2 up>down"), std::string::npos) << "switch 2 is on its way down: " << text;
    EXPECT_NE(text.find("last: 3 down at 2.680 s"), std::string::npos) << text;
    EXPECT_LE(text.size(), 80u) << "the panel fits a standard terminal: " << text;
    std::string without;
    // The same masks again, so switch 2 still differs; only the flag keeps the move from being
    // shown.
    for (const view_piece& p : panel_line(0x05, 0x07, false, ""))
        without += p.text;
    EXPECT_EQ(without.find('>'), std::string::npos) << "no moves shown without the interactive operator";
}

// Each sample pairs real seconds with the virtual time reached by then, and the pace is virtual
// time gained per real second. A negative result means there is not enough to measure.
TEST(pace_meter, measures_over_the_last_second) {
    pace_meter m;
    EXPECT_LT(m.achieved(), 0) << "nothing measured yet";
    m.sample(0.0, 0);
    m.sample(0.1, 100 * VT_MS);
    EXPECT_LT(m.achieved(), 0) << "a tenth of a second is too short to tell";
    // Carries on at 100 ms of virtual time per 0.1 s, a pace of 1, up to 2 s on both clocks, where
    // the second loop takes over.
    for (int k = 2; k <= 20; ++k)
        m.sample(0.1 * k, static_cast<vtime>(k) * 100 * VT_MS);
    EXPECT_DOUBLE_EQ(m.achieved(), 1.0);
    // Then the run goes four times as fast: after a second the old pace is forgotten.
    for (int k = 1; k <= 12; ++k)
        m.sample(2.0 + 0.1 * k, 2 * VT_S + static_cast<vtime>(k) * 400 * VT_MS);
    // The samples end at 3.2 s, so the last second begins at about 2.2 s, wholly after the change
    // at 2.0 s: 400 ms per 0.1 s gives 4. The tolerance absorbs the rounding of multiples of 0.1.
    EXPECT_NEAR(m.achieved(), 4.0, 1e-9);
    // After a reset the old samples no longer count, and the meter is back to having nothing
    // measured.
    m.reset();
    EXPECT_LT(m.achieved(), 0);
}

} // namespace
