#pragma once
// Where the live view puts things on a terminal of a given size, and the
// texts of its lines, without a terminal: live_view.cpp draws what these say.
//
// Three forms, chosen by the terminal's size:
//  - side by side: two consoles of 80 columns and a rule between them, on a
//    terminal of 161 columns or more;
//  - one screen: one console at a time (Tab shows the next), 80 columns or more;
//  - too small: below 80 columns or MIN_VIEW_LINES lines, a plain notice of
//    the size the view needs; the run goes on.
//
// Under the consoles stand three lines: the switch panel, the status line
// (virtual time, pace, the check running, the last text on the link) and the
// key hints; a title bar goes on top when a line is left for it. When the
// terminal has fewer lines than the consoles' 24 and these, console rows are
// folded away: first the rows both programs leave blank (2, 3, 24, 22, 8,
// 17, 18, 19) while they are blank, then any other blank row from the bottom
// up, and last, on the smallest terminals, those eight rows even when
// something stands in them. So a standard 80x24 terminal shows every row the
// programs write and the three lines below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/clock.h"

inline constexpr int VIEW_CONSOLE_ROWS = 24;
inline constexpr int VIEW_CONSOLE_COLUMNS = 80;
inline constexpr int VIEW_SIDE_BY_SIDE_COLUMNS = 2 * VIEW_CONSOLE_COLUMNS + 1;
inline constexpr int VIEW_LINES_BELOW = 3; // switch panel, status, keys
// The console rows the two programs leave blank, in the order they are folded away.
inline constexpr std::array<int, 8> FOLDABLE_ROWS{2, 3, 24, 22, 8, 17, 18, 19};
inline constexpr int MIN_VIEW_COLUMNS = VIEW_CONSOLE_COLUMNS;
inline constexpr int MIN_VIEW_LINES = VIEW_CONSOLE_ROWS - static_cast<int>(FOLDABLE_ROWS.size()) + VIEW_LINES_BELOW;

enum class view_form : std::uint8_t { too_small, one_screen, side_by_side };

struct view_layout {
    view_form form = view_form::too_small;
    int columns = 0, lines = 0;    // the terminal's size
    int title_row = -1;            // the title bar, -1: none
    int console_top = 0;           // terminal row of the first console row shown
    std::vector<int> console_rows; // the console rows shown (1-based), top to bottom, one terminal row each
    int second_left = 0;           // side by side: the second console's column (the rule stands one before)
    int panel_row = -1;            // the switch panel
    int status_row = -1;           // virtual time, pace, the check running, the link
    int keys_row = -1;             // key hints
};

// blank[r - 1]: console row r is blank on every console the view would show.
using blank_rows = std::array<bool, VIEW_CONSOLE_ROWS>;

view_layout lay_out_view(int columns, int lines, std::size_t stations, const blank_rows& blank);

// The notice of a terminal too small for the view, one line each, none
// longer than columns (cut to fit).
std::vector<std::string> too_small_notice(int columns, int lines);

// A piece of a line, in reverse video or not.
struct view_piece {
    std::string text;
    bool reverse = false;
};

// "switches  1 up   2 down ...  last: 3 down at 2.680 s": a switch that is
// down in reverse video; a switch the user has moved and the hand has not
// yet reached shows where it is going ("3 down>up").
std::vector<view_piece> panel_line(std::uint8_t switches_down, std::uint8_t wanted_down, bool show_wanted,
                                   const std::string& last_move);

// "2.680 s": virtual time to the millisecond, as the view shows it.
std::string view_time(sim::vtime t);

// "x1.00", "x187", "x1/64", "x0" (not moving)
std::string pace_text(double pace);

// "virtual 2.960 s  pace x1.00 (set x1)  testing: Dip switch test  link: "yes"",
// cut to columns; "pace x1" alone while the pace achieved is not known (-1).
std::string status_line(sim::vtime now, double achieved, double set, const std::string& check,
                        const std::string& link, int columns);

// The status once the run is over: "virtual 6.048 s  over: Buffer ram data
// test failed ...", one line when it fits in columns, else two (in the
// place of the switch panel and the status line), the second cut to fit.
std::vector<std::string> ended_lines(sim::vtime now, const std::string& result, int columns);

// The key hints, cut to columns. shown and next are the names of the console
// shown and the one Tab shows (next empty: no Tab). ended: the run is over
// and the view waits for q, Enter or Esc.
std::string keys_line(bool switch_keys, const std::string& shown, const std::string& next, bool ended, int columns);

// The pace a run achieves, from (wall, virtual) samples: virtual seconds per
// wall second over about the last wall second.
class pace_meter {
public:
    // wall: seconds on a steady clock.
    void sample(double wall, sim::vtime now);
    // The pace over the window; -1 (not known yet) until the samples span a
    // quarter of a second.
    double achieved() const;
    void reset() { samples.clear(); }

private:
    struct point {
        double wall;
        sim::vtime now;
    };
    std::vector<point> samples;
};
