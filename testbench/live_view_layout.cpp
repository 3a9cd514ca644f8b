/*
 * Works out what the live view shows as plain values: row numbers, strings and pieces of lines.
 * The layout is computed from the terminal's size and the blank rows, and the text functions build
 * each line in full before cutting it to the width. Only pace_meter keeps state between calls; its
 * achieved pace is passed to status_line, where a negative value means not yet known.
 */
#include "testbench/live_view_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace sim;

namespace {

// Counts one byte as one column. The test for zero or less comes first because a negative width
// cast to size_t would be huge and cut nothing.
std::string cut(std::string text, int columns) {
    if (columns <= 0)
        return "";
    if (text.size() > static_cast<std::size_t>(columns))
        text.resize(static_cast<std::size_t>(columns));
    return text;
}

bool foldable(int row) { return std::find(FOLDABLE_ROWS.begin(), FOLDABLE_ROWS.end(), row) != FOLDABLE_ROWS.end(); }

// The console rows left when `fold` of them must go.
std::vector<int> rows_kept(int fold, const blank_rows& blank) {
    // Rows in the order they are given up; each enters at most once, so folding k entries removes
    // k different rows. All eight foldable rows get in, blank or not, which covers the largest
    // fold lay_out_view asks for: at 19 lines, 24 - 16 = 8.
    std::vector<int> order;
    for (const int r : FOLDABLE_ROWS)
        if (blank[static_cast<std::size_t>(r - 1)])
            order.push_back(r);
    for (int r = VIEW_CONSOLE_ROWS; r >= 1; --r)
        if (!foldable(r) && blank[static_cast<std::size_t>(r - 1)])
            order.push_back(r);
    for (const int r : FOLDABLE_ROWS)
        if (!blank[static_cast<std::size_t>(r - 1)])
            order.push_back(r);
    // One slot more than there are rows, so the 1-based row number is the index; slot 0 stays
    // unused.
    std::vector<bool> folded(VIEW_CONSOLE_ROWS + 1, false);
    for (int k = 0; k < fold && k < static_cast<int>(order.size()); ++k)
        folded[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = true;
    std::vector<int> kept;
    for (int r = 1; r <= VIEW_CONSOLE_ROWS; ++r)
        if (!folded[static_cast<std::size_t>(r)])
            kept.push_back(r);
    return kept;
}

} // namespace

view_layout lay_out_view(int columns, int lines, std::size_t stations, const blank_rows& blank) {
    view_layout l;
    l.columns = columns;
    l.lines = lines;
    // Returns with the form still too_small, the panel, status and key rows at -1 and no console
    // rows.
    if (columns < MIN_VIEW_COLUMNS || lines < MIN_VIEW_LINES)
        return l;
    l.form = stations >= 2 && columns >= VIEW_SIDE_BY_SIDE_COLUMNS ? view_form::side_by_side : view_form::one_screen;
    l.second_left = l.form == view_form::side_by_side ? VIEW_CONSOLE_COLUMNS + 1 : 0;
    // Room is what the three lower lines leave for the console. At 24 lines it is 21, so three
    // rows fold; at 27 it is 24 and nothing folds; from 28 the title bar takes the spare line and
    // the console starts at row 1.
    int room = lines - VIEW_LINES_BELOW;
    if (room > VIEW_CONSOLE_ROWS) {
        l.title_row = 0;
        l.console_top = 1;
        --room;
    }
    l.console_rows = rows_kept(std::max(0, VIEW_CONSOLE_ROWS - room), blank);
    const int below = l.console_top + static_cast<int>(l.console_rows.size());
    l.panel_row = below;
    l.status_row = below + 1;
    l.keys_row = below + 2;
    return l;
}

std::vector<std::string> too_small_notice(int columns, int lines) {
    const std::vector<std::string> text = {
        "The terminal is too small for the live view:",
        "it is " + std::to_string(columns) + "x" + std::to_string(lines) + ", the view needs at least " +
            std::to_string(MIN_VIEW_COLUMNS) + "x" + std::to_string(MIN_VIEW_LINES) + " (" +
            std::to_string(VIEW_SIDE_BY_SIDE_COLUMNS) + " columns for both screens side by side).",
        "The run goes on; enlarge the window, or q to quit.",
    };
    // Words wrapped to the width, so that a narrow terminal still reads it.
    std::vector<std::string> out;
    for (const std::string& line : text) {
        std::string current;
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos)
                end = line.size();
            const std::string word = line.substr(start, end - start);
            start = end + 1;
            // The 1 is the blank before the word. A word wider than the terminal still gets a line
            // of its own, which cut then shortens.
            if (!current.empty() && static_cast<int>(current.size() + 1 + word.size()) > columns) {
                out.push_back(cut(current, columns));
                current.clear();
            }
            current += (current.empty() ? "" : " ") + word;
        }
        if (!current.empty())
            out.push_back(cut(current, columns));
    }
    return out;
}

std::vector<view_piece> panel_line(std::uint8_t switches_down, std::uint8_t wanted_down, bool show_wanted,
                                   const std::string& last_move) {
    std::vector<view_piece> pieces{{"switches", false}};
    for (int k = 1; k <= 6; ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << (k - 1));
        const bool down = (switches_down & bit) != 0;
        std::string cell = std::to_string(k) + (down ? " down" : " up");
        // The XOR leaves a bit set only where the actual and wanted positions differ. With switch
        // 3 down (bit 4) and wanted up, the cell reads "3 down>up".
        if (show_wanted && ((switches_down ^ wanted_down) & bit) != 0)
            cell += down ? ">up" : ">down";
        pieces.push_back({" ", false});
        pieces.push_back({cell, down});
        // Pads "1 up" to the six characters of "1 down", so the later switches stay put when one
        // moves. The padding is a piece of its own to keep it out of reverse video.
        if (cell.size() < 6)
            pieces.push_back({std::string(6 - cell.size(), ' '), false});
    }
    if (!last_move.empty())
        pieces.push_back({"  last: " + last_move, false});
    return pieces;
}

std::string pace_text(double pace) {
    char text[32];
    if (pace <= 0)
        return "x0";
    // Fewer decimals as the pace grows; below 0.1 it becomes a fraction, so 0.015625 reads "x1/64"
    // instead of rounding to "x0.02".
    if (pace >= 100)
        std::snprintf(text, sizeof text, "x%.0f", pace);
    else if (pace >= 10)
        std::snprintf(text, sizeof text, "x%.1f", pace);
    else if (pace >= 0.1)
        std::snprintf(text, sizeof text, "x%.2f", pace);
    else
        std::snprintf(text, sizeof text, "x1/%.0f", 1 / pace);
    return text;
}

std::string view_time(vtime t) {
    char text[48];
    // The remainder is cut down to whole milliseconds, not rounded, and padded to three digits so
    // that 48 ms reads ".048".
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(t / VT_S),
                  static_cast<unsigned long long>(t % VT_S / VT_MS));
    return text;
}

namespace {

std::string time_text(vtime now) { return "virtual " + view_time(now); }

} // namespace

std::string status_line(vtime now, double achieved, double set, const std::string& check, const std::string& link,
                        int columns) {
    // Here zero or less means unlimited, whereas pace_text would print "x0" for it. Whole paces
    // from 1 up lose their decimals: 2 gives "x2", while 0.5 stays "x0.50".
    std::string set_text = set <= 0 ? "max" : pace_text(set);
    if (set >= 1 && std::floor(set) == set)
        set_text = "x" + std::to_string(static_cast<long long>(set));
    std::string text = time_text(now) + "  pace " + (achieved < 0 ? set_text : pace_text(achieved) + " (set " + set_text + ")");
    if (!check.empty())
        text += "  testing: " + check;
    if (!link.empty())
        text += "  link: \"" + link + "\"";
    return cut(text, columns);
}

std::vector<std::string> ended_lines(vtime now, const std::string& result, int columns) {
    const std::string text = time_text(now) + "  over: " + result;
    if (columns <= 0 || text.size() <= static_cast<std::size_t>(columns))
        return {cut(text, columns)};
    // Broken at the last blank that fits.
    std::size_t at = text.rfind(' ', static_cast<std::size_t>(columns));
    // The search includes the index equal to columns, since a blank there leaves a first line that
    // exactly fills the width. Without a usable blank the text is split at the width itself.
    if (at == std::string::npos || at == 0)
        at = static_cast<std::size_t>(columns);
    std::string rest = text.substr(at);
    while (!rest.empty() && rest.front() == ' ')
        rest.erase(0, 1);
    return {text.substr(0, at), cut(rest, columns)};
}

std::string keys_line(bool switch_keys, const std::string& shown, const std::string& next, bool ended, int columns) {
    std::string tab;
    if (!next.empty())
        tab = "[" + shown + "] Tab: " + next;
    if (ended)
        return cut("Run over.  " + (tab.empty() ? "" : tab + "  ") + "q, Enter or Esc: leave", columns);
    std::string text = tab.empty() ? "" : tab + "  ";
    if (switch_keys)
        text += "1-6 switch  ";
    text += "+/- pace  m max  q quit";
    return cut(text, columns);
}

void pace_meter::sample(double wall, vtime now) {
    samples.push_back({wall, now});
    // One sample older than a second is kept, so the window spans a second.
    std::size_t drop = 0;
    // Drops the front while the next sample is already a second old. With samples at 0, 0.4, 0.9
    // and 1.5 the limit is 0.5, so 0 goes and 0.4 stays, giving a window of 1.1 s.
    while (drop + 1 < samples.size() && samples[drop + 1].wall <= wall - 1.0)
        ++drop;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(drop));
}

double pace_meter::achieved() const {
    if (samples.size() < 2)
        return -1;
    const point& a = samples.front();
    const point& b = samples.back();
    const double wall = b.wall - a.wall;
    // A very short span would make the quotient jump about. The -1 differs from 0, which is a
    // known pace of a run standing still.
    if (wall < 0.25)
        return -1;
    return static_cast<double>(b.now - a.now) / static_cast<double>(VT_S) / wall;
}
