// The console's terminal model under any byte stream a station could write:
// the state stays consistent after every block fed, a stream split anywhere
// gives the same screen as the stream whole, and what the model shows (rows,
// reverse cells, the ANSI rendering) agrees with its cells.
//
// Input: the stream, from the front; the sizes of the blocks it is fed in
// (as a console sink hands it over), from the back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "sim/console_model.h"

using namespace sim;

namespace {

void check_views(const console_model& m) {
    const console_state& s = m.state();
    std::size_t reversed = 0;
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        const std::string row = m.row_text(r);
        FUZZ_REQUIRE(row.size() == CONSOLE_COLUMNS, "row %d is %zu characters wide, not 80", r, row.size());
        for (int c = 1; c <= CONSOLE_COLUMNS; ++c) {
            const std::uint8_t ch = s.cells[r - 1][c - 1].ch;
            const char expected = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : console_model::STAND_IN;
            FUZZ_REQUIRE(m.at(r, c) == expected && row[static_cast<std::size_t>(c - 1)] == expected,
                         "cell %d,%d holds 0x%02X but shows '%c' (row text '%c')", r, c, ch, m.at(r, c),
                         row[static_cast<std::size_t>(c - 1)]);
            FUZZ_REQUIRE(m.reverse_at(r, c) == s.cells[r - 1][c - 1].reverse, "cell %d,%d: reverse video disagrees", r, c);
            reversed += s.cells[r - 1][c - 1].reverse ? 1 : 0;
        }
    }
    FUZZ_REQUIRE(m.reverse_cells().size() == reversed, "%zu reverse cells listed, %zu on the screen",
                 m.reverse_cells().size(), reversed);
    const std::string map = m.reverse_map();
    std::size_t marks = 0;
    for (char c : map)
        marks += c == '#' ? 1 : 0;
    FUZZ_REQUIRE(marks == reversed, "the reverse map marks %zu cells, the screen has %zu", marks, reversed);
    const std::string screen = m.screen_text();
    FUZZ_REQUIRE(screen.size() == CONSOLE_ROWS * (CONSOLE_COLUMNS + 1), "the screen text is %zu bytes", screen.size());
    std::string trimmed;
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        std::string row = m.row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        FUZZ_REQUIRE(m.row_trimmed(r) == row, "row %d trimmed reads \"%s\"", r, m.row_trimmed(r).c_str());
        trimmed += row + "\n";
    }
    FUZZ_REQUIRE(m.screen_trimmed() == trimmed, "the trimmed screen is not its trimmed rows");
    // A dump shows every row as the screen does.
    const std::string dump = m.dump();
    for (int r = 1; r <= CONSOLE_ROWS; ++r) {
        char head[8];
        std::snprintf(head, sizeof head, "%2d |", r);
        FUZZ_REQUIRE(dump.find(head + m.row_text(r) + "|\n") != std::string::npos, "the dump does not show row %d", r);
    }
    FUZZ_REQUIRE(m.at(0, 1) == ' ' && m.at(CONSOLE_ROWS + 1, 1) == ' ' && m.row_text(CONSOLE_ROWS + 1).empty(),
                 "a row outside the screen shows something");

    const std::string ansi = m.render_ansi(3, 5);
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        FUZZ_REQUIRE(b == 0x1B || (b >= 0x20 && b < 0x7F), "the ANSI rendering holds byte 0x%02X at %zu", b, i);
    }
    FUZZ_REQUIRE(ansi.size() >= 4 && ansi.compare(ansi.size() - 4, 4, "\x1b[0m") == 0,
                 "the ANSI rendering does not end in normal video");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    // The blocks' sizes come from the back; what is left is the stream.
    std::size_t blocks[16];
    for (std::size_t& b : blocks)
        b = 1 + in.back_byte() % 32;
    const std::string_view stream = in.rest();

    console_model whole;
    whole.feed(stream);
    FUZZ_REQUIRE(console_state_consistent(whole.state()), "inconsistent after the whole stream:\n%s",
                 whole.dump().c_str());
    FUZZ_REQUIRE(whole.state().bytes_fed == stream.size(), "%llu bytes counted of %zu fed",
                 static_cast<unsigned long long>(whole.state().bytes_fed), stream.size());
    FUZZ_REQUIRE(whole.state().ignored <= whole.state().bytes_fed, "more bytes ignored than fed");

    console_model split;
    std::size_t at = 0;
    for (std::size_t k = 0; at < stream.size(); ++k) {
        const std::size_t n = std::min(blocks[k % 16], stream.size() - at);
        // Both ways in: the sink's chars and the recording's bytes.
        if (k % 2 == 0)
            split.feed(stream.data() + at, n);
        else
            split.feed(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, n);
        at += n;
        FUZZ_REQUIRE(console_state_consistent(split.state()), "inconsistent after byte %zu:\n%s", at,
                     split.dump().c_str());
    }
    FUZZ_REQUIRE(split == whole, "the stream fed in blocks gives another screen than fed whole:\n%s\nwhole:\n%s",
                 split.dump().c_str(), whole.dump().c_str());

    check_views(whole);
    whole.reset();
    FUZZ_REQUIRE(whole.state() == console_state{}, "a reset console is not as at power-on");
    return 0;
}
