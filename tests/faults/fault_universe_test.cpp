// The universe of every fault kind: its size, its members each a fault the
// kind's own check takes and each once (a symmetric pair once, either way
// round), what fixing a parameter leaves, and what a universe text says
// when it is wrong.
#include <functional>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_text.h"
#include "faults/fault_universe.h"
#include "tests/support/fault_kind.h"

namespace {

// ---- sizes -------------------------------------------------------------------------

struct size_case {
    // The kind as its catalog name. kind_of turns it into the number that fault_universe is built
    // from, and the name also labels the test.
    const char* kind;
    std::uint64_t size;
    // The parameters whose values the members run through, in catalog order and joined by a comma
    // and a space. It is empty for a kind with a single member.
    const char* spans;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing parameter by its name
// instead of as raw bytes.
void PrintTo(const size_case& c, std::ostream* os) { *os << c.kind; }

// Each size is written as the product of the value counts its spans name. A symmetric pair counts
// once: 12 address lines give 12 * 11 / 2 = 66 pairs and 8 data lines give 28, each times 2 for
// the wire. A coupling is directed, so its pair counts both ways round, 4096 * 4095, and the whole
// product is 805,109,760.
const size_case SIZES[] = {
    {"buffer.stuck_bit", 4096 * 8 * 2, "address, bit, value"},
    {"buffer.no_rise", 4096 * 8, "address, bit"},
    {"buffer.no_fall", 4096 * 8, "address, bit"},
    {"buffer.address_stuck", 12 * 2, "line, value"},
    {"buffer.address_short", 66 * 2, "a, b, wire"},
    {"buffer.data_short", 28 * 2, "a, b, wire"},
    {"buffer.coupling", 4096ull * 4095 * 8 * 2 * 3, "aggressor, victim, bit, trigger, effect"},
    {"cpu.stuck_bit", 128 * 8 * 2, "address, bit, value"},
    {"cpu.no_rise", 128 * 8, "address, bit"},
    {"cpu.no_fall", 128 * 8, "address, bit"},
    {"cpu.initial", 128 * 256, "address, value"},
    {"cpu.version", 256, "value"},
    {"firmware.never_ready", 1, ""},
    {"firmware.first_byte_only", 1, ""},
    {"firmware.never_answers", 256 + 1, "command"}, // "any" besides every code
    {"firmware.identity_stale", 1, ""},
    {"firmware.transmit_status", 256, "value"},
    {"firmware.identity", 256, "value"},
    {"switches.stuck", 6 * 2, "switch, position"},
    {"switches.high_bits", 3, "bits"}, // 0x40, 0x80, 0xC0: the check refuses the rest of 0x40-0xC0
    {"switches.read_fails", 1, ""},
    {"switches.read_fails_once_down", 1, ""},
    {"network.lose_frame", 6, "kind"},
    {"network.corrupt_frame", 6 * 6 * 255, "kind, field, xor"},
    {"network.shorten_frame", 6 * 1024, "kind, keep"},
    {"network.transmit_fails", 1, ""},
    {"network.absent", 1, ""},
    {"network.extra_station", 64, "address"},
    {"socket.open_fails", 257 * 255, "id, status"}, // a status of 0xFE would open the socket
    {"socket.never_delivers", 257, "id"},
    {"irq.dead", 1, ""},
    {"link.absent", 1, ""},
    {"link.cut", 3, "direction"},
    {"link.flip_bit", 8, "bit"},
    {"link.replace_byte", 256, "value"},
    {"link.drop", 1, ""},
    {"link.lengthen", 1, ""},
    {"machine.type", 256, "value"},
};

// Gives each row of SIZES its own test, so that one wrong size does not hide the others.
class universe_sizes : public testing::TestWithParam<size_case> {};

// The size is checked twice, on a universe built from the kind and in the list from
// fault_universe_sizes. The loop passes over entries of other names, so it is
// names_every_kind_of_the_catalog_in_its_order that shows the list has an entry for the kind at
// all.
TEST_P(universe_sizes, are_those_stated) {
    const size_case& c = GetParam();
    const fault_universe u(kind_of(c.kind));
    EXPECT_EQ(u.size(), c.size) << c.kind;
    for (const universe_size& s : fault_universe_sizes()) {
        if (s.name != c.kind)
            continue;
        EXPECT_EQ(s.size, c.size) << c.kind << " as faults --json lists it";
        EXPECT_EQ(s.spans, c.spans) << c.kind;
    }
}

INSTANTIATE_TEST_SUITE_P(kinds, universe_sizes, testing::ValuesIn(SIZES),
                         [](const testing::TestParamInfo<size_case>& i) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's test name, so the dot of a kind such as irq.dead
                             // becomes an underscore.
                             std::string n = i.param.kind;
                             for (char& ch : n)
                                 if (ch == '.')
                                     ch = '_';
                             return n;
                         });

// Ties three lists together: the universe sizes must match the catalog entry by entry, and every
// name must have a row in SIZES. A kind added to the catalog without a stated size fails here.
TEST(universe_sizes_list, names_every_kind_of_the_catalog_in_its_order) {
    const std::vector<universe_size> sizes = fault_universe_sizes();
    // An assertion that ends the test, because the loop below indexes both lists by the same k.
    ASSERT_EQ(sizes.size(), fault_catalog().size());
    std::set<std::string_view> stated;
    for (const size_case& c : SIZES)
        stated.insert(c.kind);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(sizes[k].name, fault_catalog()[k].name);
        EXPECT_TRUE(stated.count(sizes[k].name)) << sizes[k].name << " has no stated size above";
    }
}

// ---- members ----------------------------------------------------------------------

// The kinds small enough to go through member by member.
constexpr std::uint64_t SMALL = 70'000;

TEST(universe_members, each_is_a_fault_the_kind_takes_reads_back_as_itself_and_comes_once) {
    for (std::size_t k = 0; k < fault_catalog().size(); ++k) {
        // A kind's number is its index in the catalog, so counting through the catalog builds
        // every universe without naming one.
        const fault_universe u(static_cast<std::uint8_t>(k));
        // The limit of 70,000 lets through buffer.stuck_bit with its 65,536 members. Of the sizes
        // stated above only buffer.coupling exceeds it, and that kind has a test of its own below.
        if (u.size() > SMALL)
            continue;
        std::set<std::string> seen;
        for (std::uint64_t i = 0; i < u.size(); ++i) {
            const fault_value f = u.member(i);
            // An empty string from fault_problem means that the check takes the fault, and an
            // empty string from fault_read means that the text was read.
            ASSERT_EQ(fault_problem(f), "") << u.name() << " member " << i;
            const std::string text = fault_text(f);
            fault_value back;
            ASSERT_EQ(fault_read(text, back), "") << text;
            ASSERT_EQ(back, f) << text << " does not read back as member " << i;
            // The insertion reports false when the text is already there. Texts are compared as
            // they stand, so a=3,b=5 and a=5,b=3 would pass as two; universe_against_the_check is
            // what folds such mirrored pairs together.
            ASSERT_TRUE(seen.insert(text).second) << u.name() << " member " << i << " repeats " << text;
        }
    }
}

// Every value of the spanning parameters' catalog ranges, tried through the
// fault's own check: the universe holds exactly the faults it takes, a
// symmetric pair once.
struct brute_case {
    const char* kind;
    std::vector<const char*> pair; // the two parameters that are the same fault either way round, if any
};
void PrintTo(const brute_case& c, std::ostream* os) { *os << c.kind; }

class universe_against_the_check : public testing::TestWithParam<brute_case> {};

// Builds the expected set without the universe's own numbering: it tries every combination of the
// spanning parameters, keeps those that fault_problem takes, and compares them with the members.
// For switches.high_bits that means 129 values from 0x40 to 0xC0, of which 3 are kept.
TEST_P(universe_against_the_check, holds_every_fault_the_check_takes_and_no_other) {
    const brute_case& c = GetParam();
    const std::uint8_t kind = kind_of(c.kind);
    const fault_info& info = fault_catalog()[kind];
    const fault_universe u(kind);
    // Indices of the parameters that vary. The others are left at the values member 0 gives them.
    std::vector<std::size_t> spanning;
    for (std::size_t p = 0; p < info.params.size(); ++p)
        if (u.spans(p))
            spanning.push_back(p);
    // The pair's names turned into parameter indices. It stays empty for a kind without a
    // symmetric pair, and canonical then changes nothing.
    std::vector<std::size_t> pair;
    for (const char* name : c.pair)
        for (std::size_t p = 0; p < info.params.size(); ++p)
            if (info.params[p].name == name)
                pair.push_back(p);
    // Gives both ways round of a pair one text by putting the smaller value first, so a=7,b=3
    // becomes a=3,b=7. The fault is passed by value, so the swap does not disturb the one that
    // walk is still counting through.
    const auto canonical = [&](fault_value f) {
        if (pair.size() == 2 && f.param[pair[0]] > f.param[pair[1]])
            std::swap(f.param[pair[0]], f.param[pair[1]]);
        return fault_text(f);
    };

    std::set<std::string> taken;
    std::size_t refused = 0;
    // Starting from member 0 puts the held parameters at their stated values. The texts include
    // those parameters, so other values there would make the two sets differ.
    fault_value f = u.member(0);
    // One level of recursion for each spanning parameter, all writing into the same f. Nothing has
    // to be restored on the way back, since each level sets its own parameter again before going
    // deeper. It is a std::function because the lambda has to call itself.
    std::function<void(std::size_t)> walk = [&](std::size_t d) {
        // Every spanning parameter now has a value, so the fault is complete and can be judged.
        if (d == spanning.size()) {
            if (fault_problem(f).empty())
                taken.insert(canonical(f));
            else
                ++refused;
            return;
        }
        const fault_param_info& p = info.params[spanning[d]];
        // The value -1 stands for "any", so a parameter that allows it starts one step earlier.
        // The wide counter can step past the largest 32-bit value and end the loop.
        for (long long v = p.any ? -1 : p.min; v <= p.max; ++v) {
            f.param[spanning[d]] = static_cast<std::int32_t>(v);
            walk(d + 1);
        }
    };
    walk(0);

    std::set<std::string> members;
    for (std::uint64_t i = 0; i < u.size(); ++i)
        members.insert(canonical(u.member(i)));
    // If the universe held both a=3,b=7 and a=7,b=3, the two would fold into one text and the set
    // would be smaller than the size.
    EXPECT_EQ(members.size(), u.size()) << "a member comes twice, either way round";
    EXPECT_EQ(members, taken) << c.kind << ": the universe and the faults its check takes differ";
    // Shows that the walk really tried equal lines. With a and b each running from 0 to 11 and two
    // wires, 288 combinations are tried, 24 with a equal to b are refused, and the remaining 264
    // fold into 132 = 66 * 2.
    if (pair.size() == 2) {
        EXPECT_GT(refused, 0u) << "the check refused no pair of equal lines";
    }
}

// A selection of different shapes: independent parameters, symmetric pairs, values refused inside
// a range, and parameters that can be "any". Each is small enough to try every combination.
const brute_case BRUTE[] = {
    {"buffer.address_stuck", {}},
    {"buffer.address_short", {"a", "b"}},
    {"buffer.data_short", {"a", "b"}},
    {"cpu.stuck_bit", {}},
    {"switches.stuck", {}},
    {"switches.high_bits", {}},
    {"socket.open_fails", {}},
    {"firmware.never_answers", {}},
    {"network.shorten_frame", {}},
};

INSTANTIATE_TEST_SUITE_P(kinds, universe_against_the_check, testing::ValuesIn(BRUTE),
                         [](const testing::TestParamInfo<brute_case>& i) {
                             std::string n = i.param.kind;
                             for (char& ch : n)
                                 if (ch == '.')
                                     ch = '_';
                             return n;
                         });

TEST(universe_members, of_a_coupling_never_name_one_cell_aggressor_and_victim) {
    // Too many to go through: the aggressor fixed, every victim but itself, each way of disturbing it.
    std::vector<universe_given> u;
    ASSERT_EQ(universe_read("buffer.coupling:aggressor=0x005", u), "");
    // With the aggressor fixed, 4095 victims times 48 ways leave 196,560 members, few enough to go
    // through.
    ASSERT_EQ(u[0].universe.size(), 4095u * 8 * 2 * 3);
    std::set<std::int32_t> victims;
    for (std::uint64_t i = 0; i < u[0].universe.size(); ++i) {
        const fault_value f = u[0].universe.member(i);
        ASSERT_EQ(fault_problem(f), "") << fault_text(f);
        // Parameters are indexed in the order the text shows them, so index 1 is the victim.
        victims.insert(f.param[1]);
    }
    EXPECT_EQ(victims.size(), 4095u);
    EXPECT_EQ(victims.count(0x005), 0u);
    // The whole universe's first and last members: the pair ordered, both ways round distinct.
    const fault_universe whole(kind_of("buffer.coupling"));
    // The victim starts at 0x001 because 0x000 is the aggressor itself.
    EXPECT_EQ(fault_text(whole.member(0)), "buffer.coupling:aggressor=0x000,victim=0x001,bit=0,trigger=write,effect=invert");
    EXPECT_EQ(fault_text(whole.member(whole.size() - 1)),
              "buffer.coupling:aggressor=0xFFF,victim=0xFFE,bit=7,trigger=change,effect=clear");
    // Each pair of cells takes 8 * 2 * 3 = 48 consecutive members, so member 48 is the next victim
    // with bit, trigger and effect back at their first values.
    EXPECT_EQ(fault_text(whole.member(48)), "buffer.coupling:aggressor=0x000,victim=0x002,bit=0,trigger=write,effect=invert");
    // One aggressor takes 4095 * 48 members. The next one, 0x001, begins with victim 0x000, the
    // same two cells as member 0 with the roles exchanged.
    EXPECT_EQ(fault_text(whole.member(4095 * 48)), "buffer.coupling:aggressor=0x001,victim=0x000,bit=0,trigger=write,effect=invert");
}

// The number is address * 16 + bit * 2 + value, so the last parameter changes fastest. The order
// matters to anyone who refers to a member by its number.
TEST(universe_members, are_numbered_first_parameter_most_significant) {
    const fault_universe u(kind_of("buffer.stuck_bit"));
    EXPECT_EQ(fault_text(u.member(0)), "buffer.stuck_bit:address=0x000,bit=0,value=0");
    EXPECT_EQ(fault_text(u.member(1)), "buffer.stuck_bit:address=0x000,bit=0,value=1");
    EXPECT_EQ(fault_text(u.member(2 * 3 + 1)), "buffer.stuck_bit:address=0x000,bit=3,value=1");
    // 0x123 * 16 + 7 is 4663, and the 7 splits into bit 3 and value 1.
    EXPECT_EQ(fault_text(u.member(0x123 * 16 + 2 * 3 + 1)), "buffer.stuck_bit:address=0x123,bit=3,value=1");
    EXPECT_EQ(fault_text(u.member(65535)), "buffer.stuck_bit:address=0xFFF,bit=7,value=1");
}

// Parameters that do not span still appear in a member's text, at one fixed value each. The xor of
// corrupt_frame does span, but starts at 0x01, which gives the 255 values counted in SIZES.
TEST(universe_members, hold_the_behavioural_parameters_at_their_stated_values) {
    EXPECT_EQ(fault_text(fault_universe(kind_of("network.lose_frame")).member(2)),
              "network.lose_frame:kind=poll_answer,index=0,probability=1,direction=out");
    EXPECT_EQ(fault_text(fault_universe(kind_of("link.lengthen")).member(0)),
              "link.lengthen:direction=both,text=2,length=200,fill=0x2E");
    EXPECT_EQ(fault_text(fault_universe(kind_of("network.corrupt_frame")).member(0)),
              "network.corrupt_frame:kind=any,index=0,probability=1,direction=out,field=data,byte=0,xor=0x01");
}

// ---- universe texts ---------------------------------------------------------------

struct read_case {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* text;
    // Each universe read: its station, text and size; or the error.
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> universes;
    // Empty for a text that must be read. A row that states an error leaves its universes empty,
    // since they are not compared then.
    const char* error = "";
};
void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

// A comma either adds a parameter to the kind before it or starts the next kind: value=1,bit=3
// stays one universe, while value=1 , buffer.no_rise makes two. Fixing a spanning parameter
// divides the size, from 65,536 to 32,768 with value=1 and to 4096 with bit=3 as well, but fixing
// a held one such as index leaves it alone. A kind may not come twice, even with different
// parameters, though it may come once for each station.
const read_case READS[] = {
    {"a_whole_kind", "buffer.stuck_bit", {{"", "buffer.stuck_bit", 65536}}},
    {"one_level_fixed", "buffer.stuck_bit:value=1", {{"", "buffer.stuck_bit:value=1", 32768}}},
    {"two_fixed", "buffer.stuck_bit:value=1,bit=3", {{"", "buffer.stuck_bit:value=1,bit=3", 4096}}},
    {"one_line_of_a_pair_fixed", "buffer.address_short:a=3", {{"", "buffer.address_short:a=3", 11 * 2}}},
    {"both_lines_of_a_pair_fixed", "buffer.address_short:b=3,a=10,wire=or", {{"", "buffer.address_short:b=3,a=10,wire=or", 1}}},
    {"a_held_parameter_fixed", "network.lose_frame:index=2", {{"", "network.lose_frame:index=2", 6}}},
    {"a_word_fixed", "switches.stuck:position=down", {{"", "switches.stuck:position=down", 6}}},
    {"any_fixed", "socket.open_fails:id=any", {{"", "socket.open_fails:id=any", 255}}},
    {"several_kinds", " buffer.stuck_bit:value=1 , buffer.no_rise,irq.dead",
     {{"", "buffer.stuck_bit:value=1", 32768}, {"", "buffer.no_rise", 32768}, {"", "irq.dead", 1}}},
    {"stations", "master:network.lose_frame:kind=poll,slave:network.lose_frame",
     {{"master", "network.lose_frame:kind=poll", 1}, {"slave", "network.lose_frame", 6}}},
    {"empty", "  ", {}, "the universe is empty: name a fault kind, as in buffer.stuck_bit"},
    {"unknown_kind", "buffer.stuck_bits", {},
     "unknown fault \"buffer.stuck_bits\" (did you mean \"buffer.stuck_bit\"? 'testbench faults' lists every fault)"},
    {"unknown_parameter", "buffer.stuck_bit:vlaue=1", {},
     "buffer.stuck_bit: unknown parameter \"vlaue\", did you mean \"value\"? (it takes address, bit, value)"},
    {"value_out_of_range", "buffer.stuck_bit:bit=9", {}, "buffer.stuck_bit: bit must be 0-7, not \"9\""},
    {"word_not_taken", "buffer.data_short:wire=xor", {},
     "buffer.data_short: wire must be and|or, not \"xor\", did you mean \"or\"?"},
    {"parameter_twice", "buffer.stuck_bit:bit=1,bit=2", {}, "buffer.stuck_bit: bit is given twice"},
    {"kind_twice", "buffer.no_rise,buffer.no_rise:bit=1", {}, "the universe \"buffer.no_rise\" is given twice"},
    {"parameter_before_a_kind", "value=1,buffer.stuck_bit", {}, "\"value=1\" fixes a parameter before any fault kind is named"},
    {"no_parameters_taken", "irq.dead:x=1", {}, "irq.dead takes no parameters"},
    {"not_parameter_value", "buffer.stuck_bit:value", {}, "buffer.stuck_bit: \"value\" is not parameter=value"},
    {"the_same_line_twice", "buffer.address_short:a=3,b=3", {}, "buffer.address_short: a and b must be two different lines"},
    {"a_value_the_check_refuses", "switches.high_bits:bits=0x50", {},
     "switches.high_bits: bits must lie above the six switches (0x40, 0x80 or 0xC0)"},
    {"a_kind_missing", "buffer.stuck_bit,,buffer.no_rise", {}, "a fault kind is missing in the universe"},
};

class universe_texts : public testing::TestWithParam<read_case> {};

TEST_P(universe_texts, read_as_stated) {
    const read_case& c = GetParam();
    std::vector<universe_given> got;
    const std::string error = universe_read(c.text, got);
    // The whole message is compared, suggestions included, so a change of wording has to be made
    // in READS too.
    EXPECT_EQ(error, c.error);
    // After an error there is nothing more to compare. An unexpected error has already failed the
    // line above.
    if (!error.empty())
        return;
    // Ends the test on a wrong count, because the loop indexes both lists by n.
    ASSERT_EQ(got.size(), c.universes.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        EXPECT_EQ(got[n].station, std::get<0>(c.universes[n]));
        EXPECT_EQ(got[n].universe.text(), std::get<1>(c.universes[n]));
        EXPECT_EQ(got[n].universe.size(), std::get<2>(c.universes[n])) << got[n].universe.text();
    }
}

INSTANTIATE_TEST_SUITE_P(texts, universe_texts, testing::ValuesIn(READS),
                         [](const testing::TestParamInfo<read_case>& i) { return std::string(i.param.name); });

// READS checks only sizes and texts; this goes through the members themselves to see that a fixed
// value holds in each one while the remaining parameters still take all their values.
TEST(universe_fixed, members_all_carry_the_fixed_values) {
    std::vector<universe_given> u;
    ASSERT_EQ(universe_read("buffer.stuck_bit:value=1,bit=3", u), "");
    std::set<std::int32_t> addresses;
    for (std::uint64_t i = 0; i < u[0].universe.size(); ++i) {
        const fault_value f = u[0].universe.member(i);
        ASSERT_EQ(f.param[1], 3) << fault_text(f);
        ASSERT_EQ(f.param[2], 1) << fault_text(f);
        addresses.insert(f.param[0]);
    }
    // The universe has 4096 members, so 4096 different addresses means that each address comes
    // exactly once.
    EXPECT_EQ(addresses.size(), 4096u);
    // One line of a pair fixed: every short of that line with another, each once.
    ASSERT_EQ(universe_read("buffer.address_short:a=3,wire=or", u), "");
    std::set<std::int32_t> others;
    for (std::uint64_t i = 0; i < u[0].universe.size(); ++i) {
        const fault_value f = u[0].universe.member(i);
        ASSERT_EQ(f.param[0], 3);
        ASSERT_EQ(fault_problem(f), "");
        others.insert(f.param[1]);
    }
    // All twelve lines except 3 itself, which are the 11 partners behind the size 11 * 2 in READS,
    // here with the wire fixed as well.
    EXPECT_EQ(others, (std::set<std::int32_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
}

} // namespace
