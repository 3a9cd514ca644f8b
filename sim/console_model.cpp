/*
 * Turns a byte stream into a grid of character cells and reads that grid back as text, maps or
 * ANSI output. Both feed() overloads here pass each byte to put(), a state machine that keeps its
 * place in s, the state shared by the whole class. Put() hands the work to print(), line_feed()
 * and the other private methods, which index the grid from the cursor without checking it, so
 * every move must leave the cursor on the screen. The readers change nothing and pass each
 * character through shown(), while reverse video comes from a separate flag in the cell.
 */
#include "sim/console_model.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t DEL = 0x7F;
constexpr std::uint8_t FIRST_PRINTABLE = 0x20;
// Subtracted from a coordinate byte: 0x20 gives 32 - 31 = 1, the first row or column, and 0x6F
// gives 111 - 31 = 80, the last column.
constexpr int ADDRESS_BIAS = 31;

constexpr std::uint8_t SEQ_CLEAR = 'E';
constexpr std::uint8_t SEQ_CURSOR_OFF = 'x';
constexpr std::uint8_t SEQ_CURSOR_ON = 'y';
constexpr std::uint8_t SEQ_CURSOR_ARG = '5';
constexpr std::uint8_t SEQ_ADDRESS = 'Y';
constexpr std::uint8_t SEQ_REVERSE_ON = 'p';
constexpr std::uint8_t SEQ_REVERSE_OFF = 'q';
constexpr std::uint8_t SEQ_ERASE_EOL = 'K';

bool on_screen(int row, int column) {
    return row >= 1 && row <= CONSOLE_ROWS && column >= 1 && column <= CONSOLE_COLUMNS;
}

char shown(std::uint8_t ch) {
    return ch >= FIRST_PRINTABLE && ch < DEL ? static_cast<char>(ch) : console_model::STAND_IN;
}

std::string trim_right(std::string text) {
    // For blanks alone, or no text, the search gives npos, and npos + 1 wraps to 0, which erases
    // everything. For "ab  " it gives 1, and erasing from 2 leaves "ab".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

const char* parse_name(console_parse p) {
    switch (p) {
    case console_parse::ground: return "ground";
    case console_parse::escape: return "escape";
    case console_parse::cursor_off_arg: return "cursor_off_arg";
    case console_parse::cursor_on_arg: return "cursor_on_arg";
    case console_parse::address_row: return "address_row";
    case console_parse::address_column: return "address_column";
    }
    return "?";
}

// The row counts from 1 and is not checked here, so callers must pass 1..24.
std::string row_of(const console_state& s, int row) {
    std::string text(CONSOLE_COLUMNS, ' ');
    for (int c = 0; c < CONSOLE_COLUMNS; ++c)
        text[static_cast<std::size_t>(c)] = shown(s.cells[row - 1][c].ch);
    return text;
}

std::string reverse_row_of(const console_state& s, int row) {
    std::string marks(CONSOLE_COLUMNS, ' ');
    for (int c = 0; c < CONSOLE_COLUMNS; ++c)
        if (s.cells[row - 1][c].reverse)
            marks[static_cast<std::size_t>(c)] = '#';
    return trim_right(marks);
}

} // namespace

std::string console_state_dump(const console_state& s) {
    char line[160];
    std::string out;
    std::snprintf(line, sizeof line,
                  "cursor_row %d\ncursor_column %d\ncursor_hidden %d\nreverse %d\nparse %s\n"
                  "address_row_byte 0x%02X\nbytes_fed %llu\nignored %llu\nscrolls %llu\n",
                  s.cursor_row, s.cursor_column, s.cursor_hidden ? 1 : 0, s.reverse ? 1 : 0,
                  parse_name(s.parse), static_cast<unsigned>(s.address_row_byte),
                  static_cast<unsigned long long>(s.bytes_fed), static_cast<unsigned long long>(s.ignored),
                  static_cast<unsigned long long>(s.scrolls));
    out += line;
    out += "cells\n";
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        std::snprintf(line, sizeof line, "%2d |", r);
        out += line;
        out += row_of(s, r);
        out += "|\n";
    }
    out += "reverse cells\n";
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        std::snprintf(line, sizeof line, "%2d |", r);
        out += line;
        out += reverse_row_of(s, r);
        out += "\n";
    }
    return out;
}

bool console_state_consistent(const console_state& s) {
    if (!on_screen(s.cursor_row, s.cursor_column))
        return false;
    // Bytes from 0x80 up pass; the values refused are the same ones that put() keeps away from
    // print().
    for (const auto& row : s.cells)
        for (const console_cell& cell : row)
            if (cell.ch < FIRST_PRINTABLE || cell.ch == DEL)
                return false;
    return true;
}

void console_model::feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        put(static_cast<std::uint8_t>(bytes[i]));
}

void console_model::feed(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        put(bytes[i]);
}

void console_model::put(std::uint8_t byte) {
    // Counted before parsing, so bytes of sequences and ignored bytes are included.
    ++s.bytes_fed;
    switch (s.parse) {
    case console_parse::ground:
        if (byte == ESC)
            s.parse = console_parse::escape;
        else if (byte == LF)
            line_feed();
        else if (byte == CR)
            s.cursor_column = 1;
        else if (byte >= FIRST_PRINTABLE && byte != DEL)
            print(byte);
        else
            ++s.ignored;
        return;

    case console_parse::escape:
        // Back to ground first, so commands without an argument and unknown ones end here; only
        // the cases that expect more bytes choose another state.
        s.parse = console_parse::ground;
        switch (byte) {
        case SEQ_CLEAR: clear_screen(); return;
        case SEQ_CURSOR_OFF: s.parse = console_parse::cursor_off_arg; return;
        case SEQ_CURSOR_ON: s.parse = console_parse::cursor_on_arg; return;
        case SEQ_ADDRESS: s.parse = console_parse::address_row; return;
        case SEQ_REVERSE_ON: s.reverse = true; return;
        case SEQ_REVERSE_OFF: s.reverse = false; return;
        case SEQ_ERASE_EOL: erase_to_end_of_line(); return;
        // The count stands for the earlier ESC, which led to nothing; this one opens a new escape.
        case ESC: s.parse = console_parse::escape; ++s.ignored; return;
        // Adds one for the pair, although both ESC and this byte are lost.
        default: ++s.ignored; return;
        }

    case console_parse::cursor_off_arg:
    case console_parse::cursor_on_arg:
        if (byte == ESC) {
            s.parse = console_parse::escape;
            ++s.ignored;
            return;
        }
        // The parse state still tells the two commands apart: cursor_off_arg stores true,
        // cursor_on_arg false. It must go back to ground only after this, or the comparison would
        // always be false.
        if (byte == SEQ_CURSOR_ARG)
            s.cursor_hidden = s.parse == console_parse::cursor_off_arg;
        else
            ++s.ignored;
        s.parse = console_parse::ground;
        return;

    case console_parse::address_row:
        // ESC is not special here: 0x1B is kept as a row byte and becomes 27 - 31 = -4, which
        // address() refuses.
        s.address_row_byte = byte;
        s.parse = console_parse::address_column;
        return;

    case console_parse::address_column:
        s.parse = console_parse::ground;
        address(s.address_row_byte, byte);
        return;
    }
}

void console_model::print(std::uint8_t byte) {
    console_cell& cell = s.cells[s.cursor_row - 1][s.cursor_column - 1];
    cell.ch = byte;
    cell.reverse = s.reverse;
    // At column 80 the cursor stays, so writing A and then B there leaves B.
    if (s.cursor_column < CONSOLE_COLUMNS)
        ++s.cursor_column;
}

void console_model::line_feed() {
    s.cursor_column = 1;
    if (s.cursor_row < CONSOLE_ROWS) {
        ++s.cursor_row;
        return;
    }
    // Moves rows 2..24 up as one run of 23 * 80 = 1840 cells. The ranges overlap, which std::copy
    // allows because the destination starts before the source. The copy must come before the fill,
    // or the text of row 24 would be lost.
    std::copy(&s.cells[1][0], &s.cells[0][0] + CONSOLE_ROWS * CONSOLE_COLUMNS, &s.cells[0][0]);
    std::fill(std::begin(s.cells[CONSOLE_ROWS - 1]), std::end(s.cells[CONSOLE_ROWS - 1]), console_cell{});
    ++s.scrolls;
}

// The video mode and the cursor's hidden flag survive, unlike in reset(), which replaces the whole
// state.
void console_model::clear_screen() {
    for (auto& row : s.cells)
        std::fill(std::begin(row), std::end(row), console_cell{});
    s.cursor_row = 1;
    s.cursor_column = 1;
}

void console_model::erase_to_end_of_line() {
    auto& row = s.cells[s.cursor_row - 1];
    // The cell under the cursor is blanked too: from column 80 that is one cell, from column 1 all
    // 80.
    std::fill(std::begin(row) + (s.cursor_column - 1), std::end(row), console_cell{});
}

void console_model::address(std::uint8_t row_byte, std::uint8_t column_byte) {
    // The subtraction is done in int, so a small byte goes negative instead of wrapping: 0 gives
    // -31 and fails the range tests.
    const int row = row_byte - ADDRESS_BIAS;
    const int column = column_byte - ADDRESS_BIAS;
    if (row >= 1 && row <= CONSOLE_ROWS)
        s.cursor_row = row;
    // Too small is treated like too large: byte 0x00 gives -31 and byte 0x70 gives 81, and both
    // end on column 80, not on column 1.
    s.cursor_column = column >= 1 && column <= CONSOLE_COLUMNS ? column : CONSOLE_COLUMNS;
}

char console_model::at(int row, int column) const {
    return on_screen(row, column) ? shown(s.cells[row - 1][column - 1].ch) : ' ';
}

bool console_model::reverse_at(int row, int column) const {
    // The range test comes first and stops the expression, so the grid is not indexed for a
    // position off the screen.
    return on_screen(row, column) && s.cells[row - 1][column - 1].reverse;
}

std::string console_model::row_text(int row) const {
    if (row < 1 || row > CONSOLE_ROWS)
        return {};
    return row_of(s, row);
}

std::string console_model::row_trimmed(int row) const { return trim_right(row_text(row)); }

std::string console_model::screen_text() const {
    std::string out;
    // 24 * 81 = 1944 characters, the exact length of the result.
    out.reserve(CONSOLE_ROWS * (CONSOLE_COLUMNS + 1));
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        out += row_of(s, r);
        out += '\n';
    }
    return out;
}

std::string console_model::screen_trimmed() const {
    std::string out;
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        out += row_trimmed(r);
        out += '\n';
    }
    return out;
}

std::string console_model::reverse_map() const {
    std::string out;
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        out += reverse_row_of(s, r);
        out += '\n';
    }
    return out;
}

std::vector<cell_position> console_model::reverse_cells() const {
    std::vector<cell_position> out;
    for (int r = 1; r <= CONSOLE_ROWS; ++r)
        for (int c = 1; c <= CONSOLE_COLUMNS; ++c)
            if (s.cells[r - 1][c - 1].reverse)
                out.push_back({r, c});
    return out;
}

std::string console_model::render_ansi(int top, int left) const {
    std::string out;
    out.reserve(CONSOLE_ROWS * (CONSOLE_COLUMNS + 16));
    char move[32];
    // Puts the terminal in the mode that reversed = false assumes; without it, a terminal left in
    // reverse would show the first normal cells wrongly.
    out += "\x1b[0m";
    bool reversed = false;
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        // Each row is placed by its own move, so left holds for every row: with top = 5, row 3
        // goes to terminal row 7.
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", top + r - 1, left);
        out += move;
        for (int c = 1; c <= CONSOLE_COLUMNS; ++c) {
            const console_cell& cell = s.cells[r - 1][c - 1];
            // A code is sent only where the mode changes. The flag carries over from row to row,
            // since moving the cursor does not alter the video mode.
            if (cell.reverse != reversed) {
                out += cell.reverse ? "\x1b[7m" : "\x1b[27m";
                reversed = cell.reverse;
            }
            out += shown(cell.ch);
        }
    }
    // Needed when the last cell is reversed, as the terminal would otherwise stay in reverse.
    out += "\x1b[0m";
    return out;
}

} // namespace sim
