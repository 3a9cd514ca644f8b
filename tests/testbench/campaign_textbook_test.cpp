// The textbook March tests on the reference memory: each fault model gives
// the verdicts van de Goor's coverage table gives it, for single faults
// named one by one and for sweeps over lines, bits and cell pairs; faults
// that are no memory fault get no verdict.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testbench/campaign/textbook_tests.h"

namespace {

// One fault written as on the command line, with the answers both functions under test owe for it.
// No verdict goes with an empty model: that is how the table says the text names no memory fault,
// or none that can exist, such as an address past 0xFFF.
struct verdict_case {
    const char* name;
    const char* fault;
    std::optional<textbook_verdict> verdict;
    const char* model;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of its pointers.
void PrintTo(const verdict_case& c, std::ostream* os) { *os << c.name; }

// The flags are positional: March C- comes first, MATS+ second, as text_of reads them back by
// name.
constexpr textbook_verdict BOTH{true, true};
constexpr textbook_verdict MARCH_C_MINUS_ONLY{true, false};
constexpr textbook_verdict NEITHER{false, false};

// In coupling_missed_by_mats_plus the aggressor 0x124 lies just above the victim 0x123. Going up,
// MATS+ reads and raises the victim before the aggressor changes; going down, the aggressor
// changes while the victim still holds 1. Setting the victim to 1 alters nothing either time.
// March C- also raises cells going down, so there the aggressor sets the victim before its 0 is
// read.
const verdict_case VERDICT_CASES[] = {
    {"stuck_at_1", "slave:buffer.stuck_bit:address=0x123,bit=3,value=1", BOTH, "buffer stuck-at"},
    {"stuck_at_0_in_the_last_cell", "buffer.stuck_bit:address=0xFFF,bit=0,value=0", BOTH, "buffer stuck-at"},
    // MATS+ raises every cell and reads it back, but writes 0 last and reads no more.
    {"cannot_rise", "buffer.no_rise:address=0x123,bit=6", BOTH, "buffer cannot rise"},
    {"cannot_fall", "buffer.no_fall:address=0x123,bit=4", MARCH_C_MINUS_ONLY, "buffer cannot fall"},
    {"address_line_stuck", "buffer.address_stuck:line=11,value=1", BOTH, "buffer address line"},
    {"address_lines_shorted", "buffer.address_short:a=3,b=10,wire=and", BOTH, "buffer address line"},
    // With 0x00 and 0xFF both lines always carry one level.
    {"data_lines_shorted", "buffer.data_short:a=0,b=1,wire=and", NEITHER, "buffer data line"},
    {"coupling_aggressor_above", "buffer.coupling:aggressor=0x124,victim=0x123,bit=0,trigger=write,effect=invert",
     BOTH, "buffer coupling, aggressor above"},
    // MATS+ raises and then clears the aggressor before it reads the victim
    // again: the two inversions cancel.
    {"coupling_inversions_that_cancel_under_mats_plus",
     "buffer.coupling:aggressor=0x124,victim=0x123,bit=0,trigger=change,effect=invert", MARCH_C_MINUS_ONLY,
     "buffer coupling, aggressor above"},
    {"coupling_aggressor_below", "buffer.coupling:aggressor=0x122,victim=0x123,bit=0,trigger=write,effect=invert",
     BOTH, "buffer coupling, aggressor below"},
    {"coupling_missed_by_mats_plus", "buffer.coupling:aggressor=0x124,victim=0x123,bit=0,trigger=change,effect=set",
     MARCH_C_MINUS_ONLY, "buffer coupling, aggressor above"},
    {"ram_cell_cannot_fall", "slave:cpu.no_fall:address=0xE1,bit=7", MARCH_C_MINUS_ONLY, "6801 RAM cell 0xE1"},
    {"ram_cell_stuck", "cpu.stuck_bit:address=0xE1,bit=5,value=1", BOTH, "6801 RAM cell 0xE1"},
    // The tests run over the one cell the kit tests.
    {"another_ram_cell", "cpu.stuck_bit:address=0xE2,bit=0,value=1", NEITHER, "6801 RAM, other cells"},
    {"ram_power_on_content", "cpu.initial:address=0xE1,value=0xFF", std::nullopt, ""},
    {"version_byte", "cpu.version:value=0xFF", std::nullopt, ""},
    {"network_fault", "slave:network.transmit_fails", std::nullopt, ""},
    {"link_fault", "cable:link.cut:direction=a_to_b", std::nullopt, ""},
    {"no_fault", "none", std::nullopt, ""},
    {"not_a_fault", "buffer.stuck_bit:address=0x1000,bit=3,value=1", std::nullopt, ""},
};

class textbook_verdicts : public testing::TestWithParam<verdict_case> {};

// Verdicts are compared as text so that a mismatch reads as words. An absent verdict gives "none",
// which stays distinct from {false, false}, "March C- misses, MATS+ misses".
std::string text_of(const std::optional<textbook_verdict>& v) {
    if (!v)
        return "none";
    // Starting from a std::string is what makes + join the pieces: two character pointers cannot
    // be added.
    return std::string("March C- ") + (v->march_c_minus ? "catches" : "misses") + ", MATS+ " +
           (v->mats_plus ? "catches" : "misses");
}

// Both checks are EXPECT, so a wrong verdict does not hide a wrong model for the same fault.
TEST_P(textbook_verdicts, are_those_of_the_published_table) {
    const verdict_case& c = GetParam();
    EXPECT_EQ(text_of(textbook_verdict_of(c.fault)), text_of(c.verdict)) << c.fault;
    EXPECT_EQ(memory_fault_model(c.fault), c.model) << c.fault;
}

// The case's name becomes part of the test's name, so names in the table must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(faults, textbook_verdicts, testing::ValuesIn(VERDICT_CASES),
                         [](const testing::TestParamInfo<verdict_case>& i) { return std::string(i.param.name); });

// ---- sweeps over a fault model -------------------------------------------------

std::string hex3(unsigned v) {
    // Room for "0x", five digits and the terminator. The cells passed here need three digits,
    // padded with zeros: 1 gives "0x001".
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", v);
    return text;
}

// 6 cells x 8 bits x 2 values = 96 faults. The cells are the two at each end of the buffer and the
// two in the middle, where stepping from 0x7FF to 0x800 flips all twelve address bits.
std::vector<std::string> stuck_bits() {
    std::vector<std::string> out;
    for (unsigned cell : {0x000u, 0x001u, 0x7FFu, 0x800u, 0xFFEu, 0xFFFu})
        for (int bit = 0; bit < 8; ++bit)
            for (int value = 0; value < 2; ++value)
                out.push_back("buffer.stuck_bit:address=" + hex3(cell) + ",bit=" + std::to_string(bit) +
                              ",value=" + std::to_string(value));
    return out;
}

// The way is the fault's own name, no_rise or no_fall, and goes into the text unchecked. 3 cells x
// 8 bits = 24 faults, starting for no_rise with "buffer.no_rise:address=0x000,bit=0".
std::vector<std::string> transitions(const char* way) {
    std::vector<std::string> out;
    for (unsigned cell : {0x000u, 0x555u, 0xFFFu})
        for (int bit = 0; bit < 8; ++bit)
            out.push_back(std::string("buffer.") + way + ":address=" + hex3(cell) + ",bit=" + std::to_string(bit));
    return out;
}

// 12 lines x 2 levels make 24 stuck lines, and 66 pairs x 2 wirings make 132 shorts: 156 faults.
// Starting b at a + 1 names each pair once and never shorts a line to itself.
std::vector<std::string> address_lines() {
    std::vector<std::string> out;
    for (int line = 0; line < 12; ++line)
        for (int value = 0; value < 2; ++value)
            out.push_back("buffer.address_stuck:line=" + std::to_string(line) + ",value=" + std::to_string(value));
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b)
            for (const char* wire : {"and", "or"})
                out.push_back("buffer.address_short:a=" + std::to_string(a) + ",b=" + std::to_string(b) + ",wire=" + wire);
    return out;
}

// 28 pairs x 2 wirings = 56 faults, paired as the address lines are.
std::vector<std::string> data_lines() {
    std::vector<std::string> out;
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b)
            for (const char* wire : {"and", "or"})
                out.push_back("buffer.data_short:a=" + std::to_string(a) + ",b=" + std::to_string(b) + ",wire=" + wire);
    return out;
}

// 5 pairs x 2 bits x 2 triggers x 3 effects = 60 faults. The aggressor lies above its victim in
// three pairs and below it in two, since a march's direction decides which of the two cells it
// reaches first.
std::vector<std::string> couplings() {
    std::vector<std::string> out;
    const std::pair<unsigned, unsigned> pairs[] = {{0x124, 0x123}, {0x123, 0x124}, {0xFFF, 0x000}, {0x000, 0xFFF}, {0x800, 0x7FF}};
    for (const auto& [aggressor, victim] : pairs)
        for (int bit : {0, 7})
            for (const char* trigger : {"write", "change"})
                for (const char* effect : {"invert", "set", "clear"})
                    out.push_back("buffer.coupling:aggressor=" + hex3(aggressor) + ",victim=" + hex3(victim) +
                                  ",bit=" + std::to_string(bit) + ",trigger=" + trigger + ",effect=" + effect);
    return out;
}

// What a test must catch of a whole sweep; some means at least one fault but not every one.
enum class expect : std::uint8_t { all, none, some };

// The list is a plain function pointer, so it is built only when its test runs. A lambda fits as
// long as it captures nothing, which is how transitions gets its argument.
struct sweep_case {
    const char* name;
    std::vector<std::string> (*faults)();
    expect march_c_minus;
    expect mats_plus;
};

void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.name; }

// MATS+ gets some for couplings because the sweep mixes kinds it catches, such as an inversion on
// every write, with kinds it misses, such as a set on change with the aggressor above.
const sweep_case SWEEPS[] = {
    {"stuck_at", stuck_bits, expect::all, expect::all},
    {"cannot_rise", [] { return transitions("no_rise"); }, expect::all, expect::all},
    {"cannot_fall", [] { return transitions("no_fall"); }, expect::all, expect::none},
    {"address_lines", address_lines, expect::all, expect::all},
    {"data_lines_with_solid_backgrounds", data_lines, expect::none, expect::none},
    {"couplings", couplings, expect::all, expect::some},
};

class textbook_sweep : public testing::TestWithParam<sweep_case> {};

TEST_P(textbook_sweep, gives_the_published_coverage) {
    const sweep_case& c = GetParam();
    std::size_t runs = 0, march = 0, mats = 0;
    std::string march_missed, mats_missed;
    for (const std::string& f : c.faults()) {
        const std::optional<textbook_verdict> v = textbook_verdict_of(f);
        // A text that gives no verdict ends the test here: counting it as a miss would blame the
        // march, and reading through the empty optional would be undefined.
        ASSERT_TRUE(v.has_value()) << f;
        ++runs;
        march += v->march_c_minus ? 1u : 0u;
        mats += v->mats_plus ? 1u : 0u;
        // Only the first miss is kept, as an example for the message; the counts tell how many
        // there were.
        if (!v->march_c_minus && march_missed.empty())
            march_missed = f;
        if (!v->mats_plus && mats_missed.empty())
            mats_missed = f;
    }
    // The lambda copies runs, so it has to be made after the loop has counted them. For the 60
    // couplings, all needs 60, none needs 0 and some accepts 1 to 59.
    auto holds = [runs](expect e, std::size_t caught) {
        return e == expect::all ? caught == runs : e == expect::none ? caught == 0 : caught > 0 && caught < runs;
    };
    EXPECT_TRUE(holds(c.march_c_minus, march)) << "March C- catches " << march << " of " << runs
                                               << (march_missed.empty() ? "" : ", misses " + march_missed);
    EXPECT_TRUE(holds(c.mats_plus, mats)) << "MATS+ catches " << mats << " of " << runs
                                          << (mats_missed.empty() ? "" : ", misses " + mats_missed);
}

INSTANTIATE_TEST_SUITE_P(models, textbook_sweep, testing::ValuesIn(SWEEPS),
                         [](const testing::TestParamInfo<sweep_case>& i) { return std::string(i.param.name); });

} // namespace
