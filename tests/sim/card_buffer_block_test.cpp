// The firmware reads a command's block at the doorbell in one go: the block
// must hold what reading its bytes one by one gives, at the end of the
// buffer where the address wraps and through every kind of faulty line.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>

#include "sim/card/buffer.h"

using namespace sim;

namespace {

constexpr std::size_t BLOCK = 12;

struct block_case {
    const char* name;
    buffer_faults faults;
    std::uint16_t address;
};

buffer_faults sound() { return buffer_faults{}; }
buffer_faults stuck_bit() {
    buffer_faults f;
    f.stuck_bits.push_back({0x345, 2, 1});
    return f;
}
buffer_faults address_line_stuck() {
    buffer_faults f;
    f.address_stuck.push_back({3, 1});
    return f;
}
buffer_faults data_lines_shorted() {
    buffer_faults f;
    f.data_shorts.push_back({0, 7, wired::and_});
    return f;
}

void PrintTo(const block_case& c, std::ostream* os) { *os << c.name; }

const block_case CASES[] = {
    {"sound_inside_the_buffer", sound(), 0x340},
    {"sound_ending_at_the_last_cell", sound(), static_cast<std::uint16_t>(CARD_BUFFER_SIZE - BLOCK)},
    {"sound_wrapping_past_the_last_cell", sound(), static_cast<std::uint16_t>(CARD_BUFFER_SIZE - 5)},
    {"a_stuck_bit_inside_the_block", stuck_bit(), 0x340},
    {"an_address_line_stuck", address_line_stuck(), 0x340},
    {"two_data_lines_shorted", data_lines_shorted(), 0x340},
};

class card_buffer_block : public ::testing::TestWithParam<block_case> {};

TEST_P(card_buffer_block, holds_what_reading_byte_by_byte_gives) {
    const block_case& c = GetParam();
    card_buffer memory(c.faults);
    memory.clear();
    for (std::uint16_t a = 0; a < CARD_BUFFER_SIZE; ++a)
        memory.write(a, static_cast<std::uint8_t>(a * 7 + (a >> 8)));
    std::array<std::uint8_t, BLOCK> block{};
    memory.read_block(c.address, block.data(), BLOCK);
    for (std::size_t i = 0; i < BLOCK; ++i)
        EXPECT_EQ(block[i], memory.read(static_cast<std::uint16_t>(c.address + i))) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(blocks, card_buffer_block, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<block_case>& row) { return row.param.name; });

} // namespace
