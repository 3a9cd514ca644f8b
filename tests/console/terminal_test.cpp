/*
 * Checks the bytes the terminal functions send and when they leave the stdout buffer. A
 * console_capture stands in for the screen: the table rows call one function, flush and compare
 * the bytes as hex, while the last two tests watch what is held back before a newline or a flush.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <cstdio>
#include <functional>
#include <string>

#include "console/terminal.h"
#include "tests/support/console_capture.h"
#include "tests/support/hex_text.h"

using namespace sim;

namespace {

struct sequence_case {
    const char* name;
    std::function<void()> send;
    const char* bytes; // as hex
};
void PrintTo(const sequence_case& c, std::ostream* os) { *os << c.name; }

class terminal_sequence : public ::testing::TestWithParam<sequence_case> {};

TEST_P(terminal_sequence, sends_exactly_its_bytes) {
    console_capture cap;
    GetParam().send();
    // The sequences hold no newline, so without this flush they would still sit in the buffer.
    cap.flush();
    EXPECT_EQ(hex_bytes(cap.bytes()), GetParam().bytes);
}

// A goto sends row and column as value plus 31, cut to eight bits: 4 and 27 give 23 and 3A, row
// 300 gives 331 - 256 = 4B, and column -32 gives -1, sent as FF.
INSTANTIATE_TEST_SUITE_P(
    console, terminal_sequence,
    ::testing::Values(sequence_case{"clear_screen", term_clear_screen, "1B 45"},
                      sequence_case{"cursor_off", term_cursor_off, "1B 78 35"},
                      sequence_case{"reverse_on", term_reverse_on, "1B 70"},
                      sequence_case{"reverse_off", term_reverse_off, "1B 71"},
                      sequence_case{"erase_eol", term_erase_eol, "1B 4B"},
                      sequence_case{"goto_1_1", [] { term_goto(1, 1); }, "1B 59 20 20"},
                      sequence_case{"goto_4_27", [] { term_goto(4, 27); }, "1B 59 23 3A"},
                      sequence_case{"goto_21_1", [] { term_goto(21, 1); }, "1B 59 34 20"},
                      sequence_case{"goto_row_300_wraps_modulo_256", [] { term_goto(300, 1); }, "1B 59 4B 20"},
                      sequence_case{"goto_minus_31_sends_00", [] { term_goto(-31, -32); }, "1B 59 00 FF"}),
    case_name{});

TEST(terminal, a_sequence_alone_stays_unwritten_until_the_next_newline) {
    console_capture cap;
    term_goto(4, 27);
    term_reverse_on();
    EXPECT_EQ(cap.bytes(), "") << "nothing reaches the screen before a newline or a flush";
    std::fputc('\n', stdout);
    EXPECT_EQ(hex_bytes(cap.bytes()), "1B 59 23 3A 1B 70 0A");
}

TEST(terminal, a_sequence_alone_stays_unwritten_until_a_flush) {
    console_capture cap;
    term_goto(4, 27);
    std::fputs("x", stdout);
    // Still a blank, as both the cursor move and the x are waiting in the buffer.
    EXPECT_EQ(cap.screen().at(4, 27), ' ');
    cap.flush();
    EXPECT_EQ(cap.screen().at(4, 27), 'x');
}

} // namespace
