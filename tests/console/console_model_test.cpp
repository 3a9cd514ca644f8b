/*
 * Feeds byte streams to the modelled 24 by 80 terminal and checks its cells, cursor, video mode
 * and text views. The model is a parser with memory: an escape sequence may be spread over several
 * feed calls, and cursor, reverse mode and counters carry over as well. Printable bytes land at
 * the cursor, known escapes change the state, and unknown ones are dropped and counted. Rows and
 * columns are numbered from 1 in the queries, while state().cells is indexed from 0. Splitting and
 * noise tests cover the parser as a whole.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <cstdint>
#include <string>
#include <vector>

#include "sim/console_model.h"

using namespace sim;

namespace {

// Takes the raw coordinate bytes, so tests can also send values that no screen position has.
std::string goto_bytes(std::uint8_t row_byte, std::uint8_t column_byte) {
    return std::string("\x1bY") + static_cast<char>(row_byte) + static_cast<char>(column_byte);
}

// Adds the offset of 31: row 5, column 10 becomes the bytes 0x24 and 0x29. It does no range check.
std::string at(int row, int column) { return goto_bytes(static_cast<std::uint8_t>(row + 31), static_cast<std::uint8_t>(column + 31)); }

class console_model_test : public ::testing::Test {
protected:
    void feed(const std::string& bytes) { m.feed(bytes); }
    std::string cursor() const {
        return "row " + std::to_string(m.cursor_row()) + " column " + std::to_string(m.cursor_column());
    }
    console_model m;
};

TEST_F(console_model_test, characters_go_at_the_cursor_and_newline_and_return_move_it) {
    // The newline also returns to column 1, so "cd" starts row 2; after the return, X replaces the
    // c and leaves the cursor on column 2.
    feed("ab\ncd\rX");
    EXPECT_EQ(m.row_trimmed(1), "ab");
    EXPECT_EQ(m.row_trimmed(2), "Xd");
    EXPECT_EQ(cursor(), "row 2 column 2");
}

TEST_F(console_model_test, clear_screen_blanks_everything_and_homes_the_cursor) {
    feed(at(5, 10) + "\x1bp" + "rev" + "\x1b" "E");
    // An empty screen trims to 24 bare newlines, one per row.
    EXPECT_EQ(m.screen_trimmed(), std::string(24, '\n'));
    EXPECT_TRUE(m.reverse_cells().empty());
    EXPECT_EQ(cursor(), "row 1 column 1");
    EXPECT_TRUE(m.reverse_mode()) << "clearing does not change the video mode";
}

TEST_F(console_model_test, cursor_off_and_on) {
    feed("\x1bx5");
    EXPECT_TRUE(m.cursor_hidden());
    feed("\x1by5");
    EXPECT_FALSE(m.cursor_hidden());
    // The cursor is visible at this point, so obeying ESC x 4 would show up as hidden. Its
    // argument still has to be swallowed, or a 4 would appear on row 1.
    feed("\x1bx4");
    EXPECT_FALSE(m.cursor_hidden()) << "ESC x 4 is not cursor off";
    EXPECT_EQ(m.row_trimmed(1), "") << "the argument byte is not shown";
}

struct address_case {
    const char* name;
    std::uint8_t row_byte;
    std::uint8_t column_byte;
    int row;
    int column;
};
void PrintTo(const address_case& c, std::ostream* os) { *os << c.name; }

class cursor_address : public console_model_test, public ::testing::WithParamInterface<address_case> {};

TEST_P(cursor_address, moves_to_the_bytes_less_31_and_stays_on_the_screen) {
    const address_case& c = GetParam();
    // Starting from row 7 makes a refused row byte visible: the cursor then stays on row 7 while
    // the column still changes.
    feed(at(7, 7) + goto_bytes(c.row_byte, c.column_byte));
    EXPECT_EQ(cursor(), "row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    // Writing a character proves that the reported position is also the cell used, including the
    // last one, 24/80.
    feed("*");
    EXPECT_EQ(m.at(c.row, c.column), '*');
    EXPECT_TRUE(console_state_consistent(m.state()));
}

// 0x23 - 31 = 4 and 0x3A - 31 = 27. The two coordinates are treated differently when out of range:
// row bytes 0x1F (row 0) and 0x38 (row 25) keep the old row, but a bad column goes to 80. 0x1B in
// the column place is a coordinate below the range and does not begin a new escape.
INSTANTIATE_TEST_SUITE_P(
    console, cursor_address,
    ::testing::Values(address_case{"home", 0x20, 0x20, 1, 1}, address_case{"row_4_column_27", 0x23, 0x3A, 4, 27},
                      address_case{"last_cell", 0x37, 0x6F, 24, 80},
                      address_case{"row_0_keeps_the_row", 0x1F, 0x25, 7, 6},
                      address_case{"row_25_keeps_the_row", 0x38, 0x25, 7, 6},
                      address_case{"row_byte_ff_keeps_the_row", 0xFF, 0x25, 7, 6},
                      address_case{"column_81_goes_to_80", 0x25, 0x70, 6, 80},
                      address_case{"column_byte_00_goes_to_80", 0x25, 0x00, 6, 80},
                      address_case{"escape_as_coordinate_is_a_coordinate", 0x25, 0x1B, 6, 80}),
    case_name{});

TEST_F(console_model_test, reverse_video_marks_the_characters_written_while_on) {
    feed("a\x1bp" "bc\x1bq" "d");
    EXPECT_EQ(m.row_trimmed(1), "abcd");
    EXPECT_EQ(m.reverse_cells(), (std::vector<cell_position>{{1, 2}, {1, 3}}));
    // The map marks reverse cells with # and cuts trailing blanks, so row 1 is a blank, two marks
    // and a newline.
    EXPECT_EQ(m.reverse_map().substr(0, 4), " ##\n");
}

TEST_F(console_model_test, erase_to_end_of_line_blanks_from_the_cursor_and_leaves_it) {
    // The row is filled with 80 reverse characters first, then erased from column 5 on, so columns
    // 1 to 4 keep their text and their video.
    feed(at(3, 1) + "\x1bp" + std::string(80, 'x') + "\x1bq" + at(3, 5) + "\x1bK");
    EXPECT_EQ(m.row_text(3), "xxxx" + std::string(76, ' '));
    EXPECT_EQ(m.reverse_cells().size(), 4u) << "erased cells are normal video";
    EXPECT_EQ(cursor(), "row 3 column 5");
}

TEST_F(console_model_test, no_wrap_at_the_right_margin) {
    // a goes to column 79 and b to 80; c and d each overwrite column 80, because the cursor stays
    // there.
    feed(at(1, 79) + "abcd");
    EXPECT_EQ(m.at(1, 79), 'a');
    EXPECT_EQ(m.at(1, 80), 'd');
    EXPECT_EQ(m.row_trimmed(2), "");
    EXPECT_EQ(cursor(), "row 1 column 80");
}

TEST_F(console_model_test, newline_on_the_last_row_scrolls_up_with_the_video_attributes) {
    // The newline on row 24 moves the rows up by one: "first" is lost, "secondR" goes from row 2
    // to 1 with its reverse R at column 7, and row 24 becomes blank.
    feed("first\nsecond\x1bp" "R\x1bq" + at(24, 1) + "bottom\n");
    EXPECT_EQ(m.row_trimmed(1), "secondR");
    EXPECT_EQ(m.reverse_cells(), (std::vector<cell_position>{{1, 7}}));
    EXPECT_EQ(m.row_trimmed(23), "bottom");
    EXPECT_EQ(m.row_trimmed(24), "");
    EXPECT_EQ(cursor(), "row 24 column 1");
    EXPECT_EQ(m.state().scrolls, 1u);
}

// Every sequence and the odd bytes, in one stream.
const std::string MIXED = std::string("\x1b" "E\x1bx5") + "Quorla 1987  banner\n\n" + goto_bytes(0x23, 0x3A) +
                          "\x1bp" "rev\x1bq" + goto_bytes(0x34, 0x20) + "\x1bK" "msg\x07\x1bZ\x1b\x1b" "E" +
                          goto_bytes(0x2C, 0x3A) + "100%\xe9\x7f\r\nend";

TEST_F(console_model_test, a_sequence_split_anywhere_gives_the_same_screen) {
    console_model whole;
    whole.feed(MIXED);
    // Both ends are included, so an empty feed before or after the stream must change nothing
    // either.
    for (std::size_t split = 0; split <= MIXED.size(); ++split) {
        console_model parts;
        parts.feed(MIXED.substr(0, split));
        parts.feed(MIXED.substr(split));
        ASSERT_EQ(parts, whole) << "split after byte " << split << ":\n" << parts.dump();
    }
    console_model bytewise;
    // One byte per call cuts each sequence at all its inner positions at once, where the loop
    // above makes a single cut per run.
    for (char c : MIXED)
        bytewise.feed(&c, 1);
    EXPECT_EQ(bytewise, whole);
}

TEST_F(console_model_test, control_bytes_and_unknown_escapes_are_dropped) {
    // The length 14 is needed because the text contains a zero byte, at which a plain C string
    // would end.
    feed(std::string("a\x00\x07\x08\x09\x7f" "b\x1bZ" "c\x1b\x1b" "p" "d", 14));
    EXPECT_EQ(m.row_trimmed(1), "abcd");
    EXPECT_EQ(m.reverse_cells(), (std::vector<cell_position>{{1, 4}})) << "ESC ESC p is reverse on";
    // The bytes 00, 07, 08, 09 and 7F make five; ESC Z and the doubled ESC account for the other
    // two.
    EXPECT_EQ(m.state().ignored, 7u);
}

TEST_F(console_model_test, bytes_80_to_ff_take_a_cell_and_show_as_a_stand_in) {
    feed("a\x80\xff" "b");
    EXPECT_EQ(m.row_trimmed(1), "a??b");
    // The question mark belongs to the text view alone, so 0x80 and 0xFF stay distinguishable in
    // the state.
    EXPECT_EQ(m.state().cells[0][1].ch, 0x80) << "the cell keeps the byte";
    EXPECT_EQ(cursor(), "row 1 column 5");
}

TEST_F(console_model_test, any_byte_stream_keeps_the_screen_consistent) {
    std::uint32_t seed = 12345;
    std::string noise(20000, '\0');
    for (char& c : noise) {
        // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on each
        // run, so a failure can be repeated. The top byte of the state is used.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    // 20000 is not a multiple of 97; the last piece is 18 bytes, which substr cuts by itself. The
    // piece borders fall inside escape sequences as well.
    for (std::size_t from = 0; from < noise.size(); from += 97) {
        m.feed(noise.substr(from, 97));
        ASSERT_TRUE(console_state_consistent(m.state())) << m.dump();
    }
    EXPECT_EQ(m.state().bytes_fed, noise.size());
}

TEST_F(console_model_test, ansi_rendering_uses_only_its_own_sequences_and_printable_cells) {
    // The station's ESC [ is an unknown escape: dropped, and "31m" shows as text.
    feed(std::string("\x1bp" "A\x1bq" "\x80\x1b[31m\xff", 12));
    const std::string out = m.render_ansi(2, 5);
    // The arguments 2, 5 place row 1 of the screen at row 2, column 5 of the real terminal. The
    // reverse A is wrapped in 7m and 27m, and both high bytes come out as question marks.
    EXPECT_NE(out.find("\x1b[2;5H\x1b[7mA\x1b[27m?31m?"), std::string::npos) << out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        ASSERT_TRUE((b >= 0x20 && b < 0x7F) || b == 0x1B) << "byte 0x" << std::hex << unsigned{b} << " at " << i;
        if (b == 0x1B) {
            // Reading one past an ESC at the very end is defined for std::string and gives a NUL,
            // so a cut-off sequence fails here.
            ASSERT_EQ(out[i + 1], '[') << "only the renderer's own CSI sequences";
        }
    }
    // The rendering ends with an attribute reset, so reverse video cannot leak into what the
    // terminal prints next.
    EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
}

TEST_F(console_model_test, text_views_and_dump) {
    feed(at(2, 3) + "hi");
    const std::string text = m.screen_text();
    // Each of the 24 rows gives 80 cells and a newline, so row 2 starts at offset 81.
    EXPECT_EQ(text.size(), 24u * 81u);
    EXPECT_EQ(text.substr(81, 81), "  hi" + std::string(76, ' ') + "\n");
    EXPECT_EQ(m.screen_trimmed().substr(0, 6), "\n  hi\n");
    // Positions off the screen are answered with an empty row or a blank instead of an
    // out-of-range access.
    EXPECT_EQ(m.row_text(0), "");
    EXPECT_EQ(m.row_text(25), "");
    EXPECT_EQ(m.at(0, 1), ' ');
    const std::string dump = m.dump();
    // Row 2 was sent as 2 + 31 = 0x21 and stays in the state after use. Four address bytes and two
    // letters make six bytes fed, and the letters move the cursor from column 3 to 5.
    for (const char* field : {"cursor_row 2", "cursor_column 5", "cursor_hidden 0", "reverse 0", "parse ground",
                              "address_row_byte 0x21", "bytes_fed 6", "ignored 0", "scrolls 0", " 2 |  hi"})
        EXPECT_NE(dump.find(field), std::string::npos) << "dump lacks \"" << field << "\":\n" << dump;
}

} // namespace
