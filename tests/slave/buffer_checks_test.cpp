// The two buffer memory checks, through the address and data ports only.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/slave/slave_world.h"
#include "tests/support/row_name.h"

using namespace sim;

namespace {

constexpr std::uint32_t DATA_PORT = 0x126;

struct buffer_case {
    const char* name;
    std::function<void(card_double&)> fault;
    std::int16_t data_result;
    std::int16_t address_result;
    std::size_t writes_of_5A; // bytes of the second pattern written by the data check
};

void PrintTo(const buffer_case& row, std::ostream* os) { *os << row.name; }

// 0xA5 is 1010 0101: bit 0 is 1 in it and 0 in 0x5A, bit 1 the other way.
const buffer_case BUFFER_CASES[] = {
    {"GoodMemory", [](card_double&) {}, 0, 0, 4096},
    {"BitStuckOppositeToA5FailsTheFirstPass",
     [](card_double& c) {
         c.stuck_cell = 0x7FF;
         c.stuck_at_0 = 0x01;
     },
     -1, -1, 0},
    {"BitStuckAtItsA5ValueFailsTheSecondPass",
     [](card_double& c) {
         c.stuck_cell = 0x7FF;
         c.stuck_at_1 = 0x01;
     },
     -1, 0, 4096}, // 0x7FF holds 0xFF in the address pattern: the stuck bit agrees
    {"LastCellStuckAt1",
     [](card_double& c) {
         c.stuck_cell = 0xFFF;
         c.stuck_at_1 = 0x02;
     },
     -1, 0, 0},
    {"AddressLine0Open", [](card_double& c) { c.address_lines = 0xFFE; }, 0, -1, 4096},
    {"AddressLine11Open", [](card_double& c) { c.address_lines = 0x7FF; }, 0, -1, 4096},
};

class BufferChecks : public SlaveWorld, public ::testing::WithParamInterface<buffer_case> {
protected:
    std::size_t writes_of(std::uint8_t value) const {
        std::size_t n = 0;
        for (const auto& a : machine.log())
            if (a.kind == hw_access_kind::port_out && a.address == DATA_PORT && a.value == value)
                ++n;
        return n;
    }
};

TEST_P(BufferChecks, DataCheckMarksRow5) {
    const auto& c = GetParam();
    c.fault(card);
    start_up();
    EXPECT_EQ(test_buffer_data(), c.data_result);
    EXPECT_EQ(writes_of(0x5A), c.writes_of_5A) << "bytes 0x5A written to port 0x126";
    EXPECT_TRUE(screen_is(screen(), board_with({{5, c.data_result == 0 ? PASSED : FAILED}})))
        << "no message, nothing but row 5 changes";
}

TEST_P(BufferChecks, AddressCheckMarksRow6) {
    const auto& c = GetParam();
    c.fault(card);
    start_up();
    EXPECT_EQ(test_buffer_address(), c.address_result);
    EXPECT_TRUE(screen_is(screen(), board_with({{6, c.address_result == 0 ? PASSED : FAILED}})));
}

INSTANTIATE_TEST_SUITE_P(Faults, BufferChecks, ::testing::ValuesIn(BUFFER_CASES), row_name{});

// Each pass loads the address once, streams 4096 bytes, and the data check
// waits 100 delay steps before each read-back; the address check none.
TEST_F(SlaveWorld, DataCheckStreamsEachPatternAndPausesBeforeReadingBack) {
    start_up();
    machine.clear_log();
    machine.set_log_delays(true);
    ASSERT_EQ(test_buffer_data(), 0);
    std::string shape;
    hw_access_kind last{};
    std::uint32_t last_port = 0;
    std::size_t run = 0;
    auto close = [&] {
        if (run > 0)
            shape += std::to_string(run) + (last == hw_access_kind::delay ? " delay" : last == hw_access_kind::port_in ? " in" : " out") +
                     (last == hw_access_kind::delay ? "" : " " + std::to_string(last_port)) + "; ";
    };
    for (const auto& a : machine.log()) {
        bool card_port = a.address >= 0x120 && a.address <= 0x126;
        if (a.kind != hw_access_kind::delay && !card_port)
            continue; // the console's own
        if (a.kind == last && a.address == last_port) {
            ++run;
            continue;
        }
        close();
        last = a.kind;
        last_port = a.address;
        run = 1;
    }
    close();
    const std::string pass = "1 out 288; 1 out 292; 4096 out 294; 1 out 288; 1 out 292; 100 delay; 4096 in 294; ";
    EXPECT_EQ(shape, pass + pass) << "runs of accesses (ports in decimal: 288 = 0x120, 292 = 0x124, 294 = 0x126)";
}

TEST_F(SlaveWorld, AddressCheckWritesEachPairsIndexHighByteFirst) {
    start_up();
    ASSERT_EQ(test_buffer_address(), 0);
    EXPECT_EQ(card.buffer[0x000], 0x00);
    EXPECT_EQ(card.buffer[0x001], 0x00);
    EXPECT_EQ(card.buffer[0x202], 0x01) << "pair 0x101, high byte";
    EXPECT_EQ(card.buffer[0x203], 0x01) << "pair 0x101, low byte";
    EXPECT_EQ(card.buffer[0xFFE], 0x07) << "pair 0x7FF, high byte";
    EXPECT_EQ(card.buffer[0xFFF], 0xFF) << "pair 0x7FF, low byte";
    EXPECT_EQ(machine.delay_steps(), 0u) << "the address check reads back at once";
}

// The first differing byte ends the check: with cell 0x001 (pair 0's low
// byte) wrong, exactly two bytes are read back.
TEST_F(SlaveWorld, AddressCheckStopsAtTheFirstDifferingByte) {
    card.stuck_cell = 0x001;
    card.stuck_at_1 = 0x80;
    start_up();
    machine.clear_log();
    EXPECT_EQ(test_buffer_address(), -1);
    EXPECT_EQ(machine.count(hw_access_kind::port_in, DATA_PORT), 2u);
}

} // namespace
