/*
 * Checks the table that divides the card's 0x1000 bytes of buffer memory among the sockets, and
 * select_socket, which copies one row into the sock_ variables. Those variables are global and
 * keep their values from test to test, so the selection tests first choose a known socket. Rows
 * and current values are compared as formatted text. The layout tests read the table itself and
 * need no selection.
 */
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include <array>
#include <cstdio>
#include <string>

#include "card/socket_table.h"

namespace {

struct row_case {
    const char* name;
    std::int16_t socket;
    Socket row;
};
void PrintTo(const row_case& c, std::ostream* os) { *os << c.name; }

// Putting the five fields into one string lets a single EXPECT_EQ show them all when one differs.
// The longest text stays well below 96 characters, and snprintf would cut it rather than overrun.
std::string describe(std::uint16_t id, std::uint16_t cmd, std::uint16_t reply, std::uint16_t data, std::uint16_t size) {
    char text[96];
    std::snprintf(text, sizeof text, "id 0x%02X, command 0x%03X, reply 0x%03X, data 0x%03X, size 0x%03X", id, cmd,
                  reply, data, size);
    return text;
}

std::string current() { return describe(sock_id, sock_cmd, sock_reply, sock_data, sock_size); }
std::string of(const Socket& s) { return describe(s.id, s.cmd, s.reply, s.data, s.size); }

class select_socket_rows : public ::testing::TestWithParam<row_case> {};

TEST_P(select_socket_rows, loads_its_own_row) {
    const row_case& c = GetParam();
    // Without this step a select_socket that did nothing could pass, if the wanted row were still
    // current from an earlier test.
    select_socket(c.socket == 0 ? 1 : 0); // something else current first
    EXPECT_EQ(select_socket(c.socket), 0);
    EXPECT_EQ(current(), of(c.row)) << "socket " << c.socket;
}

// Socket 0 has the highest data area, 0xC00, although its row comes first; its command and reply
// areas lie behind those of sockets 1 to 4 too.
INSTANTIATE_TEST_SUITE_P(card, select_socket_rows,
                         ::testing::Values(row_case{"host_socket_0", 0, {0x00, 0x040, 0x250, 0xC00, 0x400}},
                                           row_case{"receive_socket_1", 1, {0x80, 0x000, 0x050, 0x2D0, 0x130}},
                                           row_case{"receive_socket_2", 2, {0x90, 0x010, 0x0D0, 0x400, 0x200}},
                                           row_case{"receive_socket_3", 3, {0xA0, 0x020, 0x150, 0x600, 0x200}},
                                           row_case{"receive_socket_4", 4, {0xB0, 0x030, 0x1D0, 0x800, 0x400}}),
                         case_name{});

struct bad_case {
    const char* name;
    std::int16_t socket;
};
void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

class select_socket_out_of_range : public ::testing::TestWithParam<bad_case> {};

TEST_P(select_socket_out_of_range, changes_nothing_and_returns_0) {
    select_socket(3);
    // The result is 0 for a good and for a refused number alike, so the unchanged variables are
    // the one sign of a refusal.
    EXPECT_EQ(select_socket(GetParam().socket), 0);
    EXPECT_EQ(current(), of(socket_table[3])) << "after select_socket(" << GetParam().socket << ")";
}

// 5 is the first number past the table; the two extremes of a 16-bit signed value check that
// neither end of the range slips through.
INSTANTIATE_TEST_SUITE_P(card, select_socket_out_of_range,
                         ::testing::Values(bad_case{"five", 5}, bad_case{"largest_positive_0x7FFF", 0x7FFF},
                                           bad_case{"minus_one", -1}, bad_case{"most_negative", -32768}),
                         case_name{});

TEST(socket_table, receive_socket_ids_are_0x70_plus_16_times_the_number) {
    // Socket 1 gives 0x70 + 16 = 0x80 and socket 4 gives 0x70 + 64 = 0xB0. The loop skips socket
    // 0, whose id 0x00 does not follow the rule.
    for (std::int16_t n = 1; n < SOCKET_COUNT; ++n)
        EXPECT_EQ(socket_table[n].id, 0x70 + 16 * n) << "socket " << n;
}

TEST(socket_table, areas_cover_the_buffer_memory_exactly_once) {
    constexpr int COMMAND_BLOCK_BYTES = 16;
    constexpr int REPLY_AREA_BYTES = 128;
    // Counts, for each buffer address, how many areas claim it. Addresses from 0x1000 up are
    // skipped to keep the index in range, so an overrun at the end needs its own check below.
    std::array<int, 0x1000> owners{};
    auto cover = [&](std::uint16_t from, int bytes) {
        for (int a = from; a < from + bytes; ++a)
            if (a < 0x1000)
                ++owners[static_cast<std::size_t>(a)];
    };
    // Five command blocks take 80 bytes, five reply areas 640 and the data areas 3376, together
    // 4096 = 0x1000.
    for (const Socket& s : socket_table) {
        cover(s.cmd, COMMAND_BLOCK_BYTES);
        cover(s.reply, REPLY_AREA_BYTES);
        cover(s.data, s.size);
    }
    // A count of 0 would be a gap and 2 an overlap; an overlap would let one socket's traffic
    // overwrite another's.
    for (std::size_t a = 0; a < owners.size(); ++a)
        ASSERT_EQ(owners[a], 1) << "buffer address 0x" << std::hex << a << " belongs to " << owners[a] << " areas";
    const Socket& last = socket_table[0];
    EXPECT_EQ(last.data + last.size, 0x1000) << "socket 0's data area ends the buffer";
}

} // namespace
