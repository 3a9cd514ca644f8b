// The card processor checks: the 6801 RAM cell, the switches with the
// operator, the firmware's identity and version.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/slave/slave_world.h"
#include "tests/support/row_name.h"

using namespace sim;

namespace {

constexpr int NO_ANSWER = card_double::NO_ANSWER;

// --- 6801 RAM, row 7 ------------------------------------------------------

struct memory_op {
    std::uint16_t address;
    bool write;
    std::uint8_t value;
};

struct ram_case {
    const char* name;
    std::uint8_t initial;  // what 0xE1 holds at the start
    int failing_write;     // this value's write gets no answer, -1 for none
    std::uint8_t stuck_at_1; // bits of 0xE1 that always read 1
    std::int16_t result;
    std::uint8_t restored;   // 0xE1 at the end
};

void PrintTo(const ram_case& row, std::ostream* os) { *os << row.name; }

const ram_case RAM_CASES[] = {
    {"GoodCell", 0x42, -1, 0x00, 0, 0x42},
    {"CellHoldsFFCannotBeRead", 0xFF, -1, 0x00, -1, 0xFF},
    {"OneWriteFailsInTheMiddle", 0x42, 0x80, 0x00, -1, 0x42},
    {"BitStuckAt1", 0x10, -1, 0x10, -1, 0x10},
};

class RamCheck : public SlaveWorld, public ::testing::WithParamInterface<ram_case> {
public:
    std::vector<memory_op> ops;
};

TEST_P(RamCheck, TriesAll255ValuesAndRestoresTheCell) {
    const auto& c = GetParam();
    card.memory[0xE1] = c.initial;
    card.memory_command = [&](std::uint16_t a, bool write, std::uint8_t v) -> int {
        ops.push_back({a, write, v});
        if (write) {
            if (v == c.failing_write && a == 0xE1 && ops.size() > 1 && ops.size() < 600)
                return NO_ANSWER;
            card.memory[a] = v;
            return 0x00;
        }
        std::uint8_t held = static_cast<std::uint8_t>(card.memory[a] | c.stuck_at_1);
        return held; // 0xFF stays pending: the read times out
    };
    start_up();
    EXPECT_EQ(test_6801_ram(), c.result);

    // A read, then write v and read back for v = 0 to 254, then the restore.
    ASSERT_EQ(ops.size(), 1u + 2u * 255u + 1u);
    EXPECT_FALSE(ops.front().write);
    for (unsigned v = 0; v < 255; ++v) {
        const auto& w = ops[1 + 2 * v];
        const auto& r = ops[2 + 2 * v];
        EXPECT_TRUE(w.write && w.value == v && w.address == 0xE1) << "write of 0x" << std::hex << v;
        EXPECT_FALSE(r.write) << "read-back of 0x" << std::hex << v;
    }
    EXPECT_TRUE(ops.back().write);
    EXPECT_EQ(ops.back().value, c.restored) << "byte written back to 0xE1";
    EXPECT_TRUE(screen_is(screen(), board_with({{7, c.result == 0 ? PASSED : FAILED}})));
}

INSTANTIATE_TEST_SUITE_P(Cells, RamCheck, ::testing::ValuesIn(RAM_CASES), row_name{});

// --- switches, row 9 ------------------------------------------------------

// What rows 9 and 21 show when the check takes a switch reading.
struct switch_view {
    std::string row9;
    std::string reverse9;
    std::string row21;
    std::string reverse21;
    bool operator==(const switch_view&) const = default;
};

std::ostream& operator<<(std::ostream& os, const switch_view& v) {
    return os << "\n    row 9:  \"" << v.row9 << "\"\n    rev 9:  \"" << v.reverse9 << "\"\n    row 21: \"" << v.row21
              << "\"\n    rev 21: \"" << v.reverse21 << "\"";
}

std::string reverse_row(const console_model& m, int row) {
    std::string out;
    for (int col = 1; col <= CONSOLE_COLUMNS; ++col)
        out.push_back(m.reverse_at(row, col) ? '#' : ' ');
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

const std::string LABELS = " SW 1  SW 2  SW 3  SW 4  SW 5  SW 6";
const std::string UP = " move all dip switches to up ( on ) setting - program waiting";
const std::string DOWN = " turn down ( off ) the dip switches one by one";

std::string with_labels() {
    std::string row = board_row(9, TESTING);
    row.resize(39, ' ');
    return row + LABELS;
}

// Switch k is bit k-1; its label covers columns 40 + 6(k-1) to 45 + 6(k-1).
std::string switch_marks(int reading) {
    std::string out(75, ' ');
    for (int k = 0; k < 6; ++k)
        if ((reading & (1 << k)) != 0)
            for (int col = 40 + 6 * k; col < 46 + 6 * k; ++col)
                out[static_cast<std::size_t>(col - 1)] = '#';
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST_F(SlaveWorld, SwitchCheckShowsEveryChangeLive) {
    // First reading, the wait for all up, then: SW1 and SW3 at once, the same
    // again, SW1 back up, a failing reading, all down.
    card.switch_readings = {12, 0, 5, 5, 4, NO_ANSWER, 63};
    std::vector<switch_view> seen;
    card.on_command = [&](std::uint8_t code) {
        if (code == 0x20)
            seen.push_back({screen().row_trimmed(9), reverse_row(screen(), 9), screen().row_trimmed(21),
                            reverse_row(screen(), 21)});
    };
    start_up();
    ASSERT_EQ(test_dip_switches(), 0);

    const std::string testing_row = board_row(9, TESTING);
    std::vector<switch_view> expected = {
        {testing_row, "", "", ""},                                   // the first reading
        {testing_row, "", UP, marks(1, 62)},                          // waiting for all up
        {testing_row, "", DOWN, marks(1, 47)},                        // no labels for all up
        {with_labels(), switch_marks(5), DOWN, marks(1, 47)},          // SW1 and SW3 down
        {with_labels(), switch_marks(5), DOWN, marks(1, 47)},          // no change yet
        {with_labels(), switch_marks(4), DOWN, marks(1, 47)},          // SW1 turned back up
        {with_labels(), switch_marks(63), DOWN, marks(1, 47)},         // a failed reading: all six
    };
    ASSERT_EQ(seen.size(), expected.size()) << "switch readings taken";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << "at switch reading " << i;

    EXPECT_TRUE(screen_is(screen(), board_with({{9, PASSED}}))) << "labels erased, message line blank";
    EXPECT_TRUE(reverse_is(screen(), {}));
    EXPECT_EQ(screen().at(21, 1), ' ');
}

TEST_F(SlaveWorld, SwitchCheckFailsWhenTheFirstReadingFails) {
    card.switch_readings = {NO_ANSWER};
    start_up();
    EXPECT_EQ(test_dip_switches(), -1);
    EXPECT_TRUE(screen_is(screen(), board_with({{9, FAILED}}))) << "row 9 failed, nothing on the message line";
}

TEST_F(SlaveWorld, SwitchCheckWaitsForTheOperatorWithoutLimit) {
    card.switch_readings = {63, 1}; // never all up
    start_up();
    machine.set_access_limit(200000);
    EXPECT_THROW(test_dip_switches(), hw_access_limit);
    EXPECT_EQ(screen().row_trimmed(21), UP);
}

// --- firmware, row 10 -----------------------------------------------------

struct firmware_case {
    const char* name;
    int switches;
    int identity;
    int version; // at 0xF800; 0xFF cannot be read
    std::int16_t result;
    std::string row10;
    std::string message;
};

void PrintTo(const firmware_case& row, std::ostream* os) { *os << row.name; }

const firmware_case FIRMWARE_CASES[] = {
    {"Version0A", 63, 63, 0x0A, 0, "passed  -  firmware version number A", ""},
    {"Version2B", 63, 63, 0x2B, 0, "passed  -  firmware version number 2B", ""},
    {"Version0", 17, 17, 0x00, 0, "passed  -  firmware version number 0", ""},
    {"SwitchReadingFails", NO_ANSWER, 63, 0x2B, -1, FAILED, "Timeout while waiting for firmware to initialise"},
    {"IdentityDiffers", 63, 62, 0x2B, -1, FAILED, "Firmware seems to be suffering identity crisis"},
    {"IdentityFails", 63, NO_ANSWER, 0x2B, -1, FAILED, "Firmware seems to be suffering identity crisis"},
    {"VersionReadFails", 63, 63, 0xFF, -1, FAILED, ""},
};

class FirmwareCheck : public SlaveWorld, public ::testing::WithParamInterface<firmware_case> {};

TEST_P(FirmwareCheck, ComparesIdentityAndShowsTheVersion) {
    const auto& c = GetParam();
    card.switch_readings = {c.switches};
    card.identity = c.identity;
    card.memory[0xF800] = static_cast<std::uint8_t>(c.version);
    start_up();
    EXPECT_EQ(test_firmware(), c.result);
    screen_rows expected = board_with({{10, c.row10}});
    if (!c.message.empty())
        expected[21] = c.message;
    EXPECT_TRUE(screen_is(screen(), expected));
    EXPECT_TRUE(reverse_is(screen(), {})) << "failure explanations are not highlighted";
    if (c.result == 0) {
        EXPECT_EQ(screen().row_text(10).substr(26), c.row10 + std::string(54 - c.row10.size(), ' '))
            << "nothing may stand after the passed text";
    }
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareCheck, ::testing::ValuesIn(FIRMWARE_CASES), row_name{});

} // namespace
