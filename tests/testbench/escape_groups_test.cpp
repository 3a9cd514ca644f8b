// Escapes grouped by what they share, on hand-made sets of runs: each set
// with the blind spot it was made with, and the groups that must name it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_text.h"
#include "faults/fault_universe.h"
#include "testbench/campaign/escape_groups.h"
#include "tests/support/fault_kind.h"

namespace {

struct group_case {
    const char* name;
    const char* universe;                             // the runs: every member of this
    std::function<bool(const fault_value&)> escapes;  // which of them escaped
    std::vector<std::string> sentences;               // the groups, largest first
};
void PrintTo(const group_case& c, std::ostream* os) { *os << c.name; }

// Parameters by their place: address, bit, value; a, b, wire; aggressor, victim, bit, trigger, effect.
const group_case GROUPS[] = {
    {"one_level_in_low_cells", "buffer.stuck_bit:address=0x000",
     [](const fault_value& f) { return f.param[2] == 1 && f.param[1] < 4; },
     {"every buffer.stuck_bit with address=0x000, bit 0-3, value=1 escapes (4)"}},
    {"a_bit_at_a_range_of_cells", "buffer.no_fall",
     [](const fault_value& f) { return f.param[1] == 7 && f.param[0] >= 0x100 && f.param[0] <= 0x1FF; },
     {"every buffer.no_fall with address 0x100-0x1FF, bit=7 escapes (256)"}},
    {"two_ranges", "buffer.no_rise:bit=3",
     [](const fault_value& f) { return f.param[0] < 0x010 || (f.param[0] >= 0x800 && f.param[0] < 0x808); },
     {"every buffer.no_rise with address 0x000-0x00F, bit=3 escapes (16)",
      "every buffer.no_rise with address 0x800-0x807, bit=3 escapes (8)"}},
    {"a_whole_level_and_one_line", "buffer.address_stuck",
     [](const fault_value& f) { return f.param[1] == 1 || f.param[0] == 0; },
     {"every buffer.address_stuck with value=1 escapes (12)", "every buffer.address_stuck with line=0, value=0 escapes (1)"}},
    {"every_or_short_of_a_line", "buffer.data_short",
     [](const fault_value& f) { return f.param[2] == 1 && (f.param[0] == 7 || f.param[1] == 7); },
     {"every buffer.data_short with a 0-6, b=7, wire=or escapes (7)"}},
    {"aggressor_below", "buffer.coupling:victim=0x010,bit=0",
     [](const fault_value& f) { return f.param[0] < f.param[1]; },
     {"every buffer.coupling with aggressor 0x000-0x00F, victim=0x010, bit=0, aggressor below victim escapes (96)"}},
    // What MATS+ misses of the couplings of one victim: a clear from below,
    // an inversion or a set on a change from above.
    {"two_blind_spots_of_couplings", "buffer.coupling:victim=0x010,bit=0",
     [](const fault_value& f) {
         const bool below = f.param[0] < f.param[1];
         return (f.param[4] == 2 && below) || (f.param[3] == 1 && f.param[4] != 2 && !below);
     },
     {"every buffer.coupling with aggressor 0x011-0xFFF, victim=0x010, bit=0, trigger=change, effect invert or set, "
      "aggressor above victim escapes (8158)",
      "every buffer.coupling with aggressor 0x000-0x00F, victim=0x010, bit=0, effect=clear, aggressor below victim "
      "escapes (32)"}},
    {"nothing_escapes", "buffer.address_short", [](const fault_value&) { return false; }, {}},
    {"everything_escapes", "switches.stuck", [](const fault_value&) { return true; },
     {"every switches.stuck escapes (12)"}},
};

class escape_groups : public testing::TestWithParam<group_case> {};

TEST_P(escape_groups, name_the_blind_spot_they_were_made_with) {
    const group_case& c = GetParam();
    std::vector<universe_given> u;
    ASSERT_EQ(universe_read(c.universe, u), "");
    escape_grouping grouping;
    std::uint64_t escaped = 0;
    for (std::uint64_t i = 0; i < u[0].universe.size(); ++i) {
        const fault_value f = u[0].universe.member(i);
        grouping.add(f, c.escapes(f));
        escaped += c.escapes(f) ? 1U : 0U;
    }
    std::vector<std::string> sentences;
    std::uint64_t grouped = 0;
    for (const escape_group& g : grouping.groups()) {
        sentences.push_back(escape_sentence(g, false));
        grouped += g.escapes;
        EXPECT_TRUE(c.escapes(g.example)) << g.name << ": its example was caught";
    }
    EXPECT_EQ(sentences, c.sentences);
    EXPECT_EQ(grouped, escaped) << "every escape in one group";
}

INSTANTIATE_TEST_SUITE_P(sets, escape_groups, testing::ValuesIn(GROUPS),
                         [](const testing::TestParamInfo<group_case>& i) { return std::string(i.param.name); });

TEST(escape_groups_mixed, say_where_catches_lie_among_them) {
    // Stuck bits at two cells: at 0x000 everything escapes but bit 2 stuck at 0,
    // which was caught; at 0x001 nothing escapes. The bits around the catch
    // go together, and bit 2 keeps the level that escaped.
    escape_grouping grouping;
    const std::uint8_t kind = kind_of("buffer.stuck_bit");
    for (std::int32_t address = 0; address < 2; ++address)
        for (std::int32_t bit = 0; bit < 8; ++bit)
            for (std::int32_t value = 0; value < 2; ++value) {
                fault_value f;
                f.kind = kind;
                f.param = {address, bit, value};
                grouping.add(f, address == 0 && !(bit == 2 && value == 0));
            }
    std::vector<std::string> sentences;
    for (const escape_group& g : grouping.groups())
        sentences.push_back(escape_sentence(g, true));
    EXPECT_EQ(sentences, (std::vector<std::string>{
                             "every one drawn of buffer.stuck_bit with address=0x000, bit 0, 1 or 3-7 escapes (14)",
                             "every one drawn of buffer.stuck_bit with address=0x000, bit=2, value=1 escapes (1)",
                         }));
}

TEST(escape_groups_mixed, count_a_pair_given_the_other_way_round_as_itself) {
    escape_grouping grouping;
    const std::uint8_t kind = kind_of("buffer.address_short");
    fault_value one, other;
    one.kind = other.kind = kind;
    one.param = {3, 10, 0};
    other.param = {10, 3, 0};
    grouping.add(one, true);
    grouping.add(other, true);
    const std::vector<escape_group> g = grouping.groups();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].name, "buffer.address_short with a=3, b=10, wire=and");
    EXPECT_EQ(g[0].escapes, 2u);
}

TEST(escape_groups_mixed, that_catches_interrupt_are_not_every_one) {
    // Escapes at 0x000-0x003 and 0x005-0x007 of bit 0, the one at 0x004 caught:
    // two groups; a range with a catch inside it would not be "every".
    escape_grouping grouping;
    const std::uint8_t kind = kind_of("buffer.no_rise");
    for (std::int32_t address = 0; address < 8; ++address) {
        fault_value f;
        f.kind = kind;
        f.param = {address, 0};
        grouping.add(f, address != 4);
    }
    std::vector<std::string> sentences;
    for (const escape_group& g : grouping.groups())
        sentences.push_back(escape_sentence(g, false));
    EXPECT_EQ(sentences, (std::vector<std::string>{"every buffer.no_rise with address 0x000-0x003, bit=0 escapes (4)",
                                                   "every buffer.no_rise with address 0x005-0x007, bit=0 escapes (3)"}));
}

} // namespace
