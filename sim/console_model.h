#pragma once
// The console terminal: a 24 x 80 character screen that understands the six
// escape sequences the station programs send. Every screen test and the live
// view read the screen from here, never from a station's raw bytes.
//
// Byte stream understood (ESC = 0x1B):
//   ESC E          clear the screen, cursor to row 1 column 1
//   ESC x 5        cursor off            (ESC x with any other byte: no effect)
//   ESC y 5        cursor on             (the programs never send it)
//   ESC Y r c      cursor to row r - 31, column c - 31; both bytes are taken
//                  as coordinates whatever they are
//   ESC p / ESC q  reverse video on / off for the characters written after it
//   ESC K          blank from the cursor to column 80; the cursor stays
//   0x20..0x7E     the character at the cursor, which moves one column right
//   0x80..0xFF     kept in the cell like a character; shown as '?' (STAND_IN)
//   LF (0x0A)      column 1 of the next row; on row 24 the screen scrolls up
//                  one row and the cursor stays on row 24
//   CR (0x0D)      column 1
//
// Choices where the programs give no rule, after the VT52 that this command
// set comes from:
//   - No automatic wrap: at column 80 the cursor stays put and the next
//     character overwrites column 80.
//   - ESC Y with a row outside 1..24 leaves the row as it was; a column
//     outside 1..80 puts the cursor on column 80.
//   - ESC followed by any other byte: both are dropped. An ESC right after
//     ESC, ESC x or ESC y starts a new escape.
//   - Every other control byte (0x00..0x1F but LF, CR, ESC) and DEL (0x7F) is
//     dropped and counted in `ignored`.
//   - Cells cleared by ESC E or ESC K, and rows scrolled in, are blank and in
//     normal video, whatever the current video mode is.
// A sequence may be split across feed() calls at any byte: the parser keeps
// its place in the state. Nothing ever writes outside the grid.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr int CONSOLE_ROWS = 24;
inline constexpr int CONSOLE_COLUMNS = 80;

struct console_cell {
    std::uint8_t ch = ' ';
    bool reverse = false;
    bool operator==(const console_cell&) const = default;
};

// Where the escape parser stands between bytes.
enum class console_parse : std::uint8_t {
    ground,         // ordinary characters
    escape,         // after ESC
    cursor_off_arg, // after ESC x
    cursor_on_arg,  // after ESC y
    address_row,    // after ESC Y
    address_column, // after ESC Y r
};

struct console_state {
    console_cell cells[CONSOLE_ROWS][CONSOLE_COLUMNS];
    int cursor_row = 1;    // 1..24
    int cursor_column = 1; // 1..80
    bool cursor_hidden = false;
    bool reverse = false; // video mode for characters written from now on
    console_parse parse = console_parse::ground;
    std::uint8_t address_row_byte = 0; // the row byte of an ESC Y still waiting for its column
    std::uint64_t bytes_fed = 0;
    std::uint64_t ignored = 0; // control bytes and unknown escapes dropped
    std::uint64_t scrolls = 0;
    bool operator==(const console_state&) const = default;
};

// Every field of the state, one per line, with the screen and its reverse cells.
std::string console_state_dump(const console_state& s);
// Consistent: the cursor is on the screen and every cell holds a blank, a
// printable character or a byte 0x80..0xFF, never a control byte.
bool console_state_consistent(const console_state& s);

struct cell_position {
    int row;
    int column;
    bool operator==(const cell_position&) const = default;
};

class console_model {
public:
    static constexpr char STAND_IN = '?'; // shown for a cell holding 0x80..0xFF

    void feed(const char* bytes, std::size_t count);
    void feed(const std::uint8_t* bytes, std::size_t count);
    void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }
    void reset() { s = console_state{}; } // power on: blank, cursor home and shown

    const console_state& state() const { return s; }

    // Rows and columns are 1-based; outside the screen: a blank, normal cell.
    char at(int row, int column) const; // as shown: 0x80..0xFF give STAND_IN
    bool reverse_at(int row, int column) const;
    int cursor_row() const { return s.cursor_row; }
    int cursor_column() const { return s.cursor_column; }
    bool cursor_hidden() const { return s.cursor_hidden; }
    bool reverse_mode() const { return s.reverse; }

    // One row as shown, 80 characters; trimmed: trailing blanks cut. Outside the screen: "".
    std::string row_text(int row) const;
    std::string row_trimmed(int row) const;
    // The 24 rows, each ended by '\n'.
    std::string screen_text() const;
    std::string screen_trimmed() const;
    // 24 rows of '#' for a reversed cell and ' ' for a normal one, each ended
    // by '\n'; trailing blanks cut.
    std::string reverse_map() const;
    std::vector<cell_position> reverse_cells() const; // row by row, left to right

    // The whole screen for an ANSI terminal, drawn with its top-left corner at
    // (top, left) of that terminal: cursor moves, SGR 7/27 for reverse video,
    // and only printable ASCII from the cells. It ends in normal video and
    // does not touch that terminal's cursor visibility.
    std::string render_ansi(int top = 1, int left = 1) const;

    std::string dump() const { return console_state_dump(s); }

    bool operator==(const console_model&) const = default;

private:
    void put(std::uint8_t byte);
    void print(std::uint8_t byte);
    void line_feed();
    void clear_screen();
    void erase_to_end_of_line();
    void address(std::uint8_t row_byte, std::uint8_t column_byte);

    console_state s;
};

} // namespace sim
