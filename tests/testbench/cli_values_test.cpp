// The command lines' values: counts, seeds and the pace read in the one
// grammar of the bench's numbers, a value out of range refused rather than
// wrapped or clipped, and the files they name read whole or refused with the
// reason.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "testbench/scenario/cli_values.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"

namespace {

struct count_case {
    const char* name;
    const char* text;
    std::uint64_t low, high;
    std::optional<std::uint64_t> expected; // nullopt: refused
};
void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class CountValue : public ::testing::TestWithParam<count_case> {};

TEST_P(CountValue, IsTakenOnlyWhenWrittenRightAndInRange) {
    const count_case& c = GetParam();
    std::uint64_t n = 12345;
    const bool taken = parse_count(c.text, c.low, c.high, n);
    if (c.expected) {
        EXPECT_TRUE(taken) << "\"" << c.text << "\" refused";
        EXPECT_EQ(n, *c.expected) << "\"" << c.text << "\"";
    } else {
        EXPECT_FALSE(taken) << "\"" << c.text << "\" taken as " << n;
        EXPECT_EQ(n, 12345u) << "a refused value changed the output";
    }
}

constexpr std::uint64_t ALL = UINT64_MAX;

INSTANTIATE_TEST_SUITE_P(
    Counts, CountValue,
    ::testing::Values(count_case{"jobs", "4", 1, 256, 4u},
                      count_case{"jobs_in_hex", "0x10", 1, 256, 16u},
                      count_case{"below_the_range", "0", 1, 256, std::nullopt},
                      count_case{"above_the_range", "257", 1, 256, std::nullopt},
                      count_case{"lowest", "1", 1, 256, 1u},
                      count_case{"highest", "256", 1, 256, 256u},
                      count_case{"negative", "-5", 0, ALL, std::nullopt},
                      count_case{"minus_zero", "-0", 0, ALL, std::nullopt},
                      count_case{"plus", "+5", 0, ALL, std::nullopt},
                      count_case{"twenty_digits_that_fit", "18446744073709551615", 0, ALL, ALL},
                      count_case{"twenty_digits_with_leading_zero", "01844674407370955161", 0, ALL,
                                 1844674407370955161u},
                      count_case{"one_past_64_bits", "18446744073709551616", 0, ALL, std::nullopt},
                      count_case{"twenty_nines", "99999999999999999999", 0, ALL, std::nullopt},
                      count_case{"blank_inside", "1 2", 0, ALL, std::nullopt},
                      count_case{"empty", "", 0, ALL, std::nullopt},
                      count_case{"word", "many", 0, ALL, std::nullopt}),
    case_name{});

TEST(SeedValue, TakesEvery64BitNumberAndNothingElse) {
    std::uint64_t seed = 0;
    EXPECT_TRUE(parse_seed("18446744073709551615", seed));
    EXPECT_EQ(seed, UINT64_MAX);
    EXPECT_TRUE(parse_seed("0", seed));
    EXPECT_EQ(seed, 0u);
    for (const char* bad : {"-5", "99999999999999999999", "18446744073709551616", "7 ", "0x", "seven"})
        EXPECT_FALSE(parse_seed(bad, seed)) << "\"" << bad << "\" taken as " << seed;
}

struct speed_case {
    const char* name;
    const char* text;
    std::optional<double> expected;
};
void PrintTo(const speed_case& c, std::ostream* os) { *os << c.name; }

// Beyond the largest double.
const std::string FOUR_HUNDRED_NINES(400, '9');
const std::string UNDERFLOWING = "." + std::string(399, '0') + "1";

class SpeedValue : public ::testing::TestWithParam<speed_case> {};

TEST_P(SpeedValue, IsADecimalNumberOrMax) {
    const speed_case& c = GetParam();
    double v = -1;
    const bool taken = parse_speed(c.text, v);
    if (c.expected) {
        EXPECT_TRUE(taken) << "\"" << c.text << "\" refused";
        EXPECT_EQ(v, *c.expected) << "\"" << c.text << "\"";
    } else {
        EXPECT_FALSE(taken) << "\"" << c.text << "\" taken as " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SpeedValue,
    ::testing::Values(speed_case{"max", "max", 0.0}, speed_case{"zero", "0", 0.0}, speed_case{"whole", "10", 10.0},
                      speed_case{"fraction", "0.5", 0.5}, speed_case{"fraction_only", ".25", 0.25},
                      speed_case{"negative", "-2", std::nullopt}, speed_case{"plus", "+2", std::nullopt},
                      speed_case{"point_alone", ".", std::nullopt}, speed_case{"cut_short", "2.", std::nullopt},
                      speed_case{"two_points", "1.2.3", std::nullopt}, speed_case{"exponent", "1e3", std::nullopt},
                      speed_case{"infinity", "inf", std::nullopt}, speed_case{"not_a_number", "nan", std::nullopt},
                      speed_case{"blank_before", " 1", std::nullopt}, speed_case{"empty", "", std::nullopt},
                      speed_case{"slowest", "0.000001", 0.000001},
                      speed_case{"fastest", "1000000", 1000000.0},
                      speed_case{"past_the_fastest", "1000000.000001", std::nullopt},
                      speed_case{"leading_zeros", "0000000002.5", 2.5},
                      speed_case{"seven_decimals", "0.0000001", std::nullopt},
                      // Far below a double's smallest: it would read as 0, as fast as possible.
                      speed_case{"underflowing", UNDERFLOWING.c_str(), std::nullopt},
                      speed_case{"too_large_to_hold", FOUR_HUNDRED_NINES.c_str(), std::nullopt}),
    case_name{});

TEST(WallSeconds, AreADecimalNumberAboveZero) {
    double v = 0;
    EXPECT_TRUE(parse_wall_seconds("0.5", v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(parse_wall_seconds("86400", v));
    EXPECT_EQ(v, 86400.0);
    for (const char* bad : {"0", "0.000000", "max", "-1", "1e3", "0.0000001", "", "60s"})
        EXPECT_FALSE(parse_wall_seconds(bad, v)) << "\"" << bad << "\" taken as " << v;
}

class InputFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cli_values_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        const std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(bounded_wait::run_shell(rm), 0);
    }
    std::string dir;
};

TEST_F(InputFile, IsReadWhole) {
    const std::string path = dir + "/script.txt";
    std::ofstream(path, std::ios::binary) << "at 2s up all\r\nnever\n";
    std::string text, error;
    ASSERT_TRUE(read_input_file(path, text, error)) << error;
    EXPECT_EQ(text, "at 2s up all\r\nnever\n");
}

TEST_F(InputFile, EmptyIsReadAsEmpty) {
    const std::string path = dir + "/empty.txt";
    std::ofstream{path};
    std::string text = "left over", error;
    ASSERT_TRUE(read_input_file(path, text, error)) << error;
    EXPECT_EQ(text, "");
}

TEST_F(InputFile, ADirectoryIsRefusedAsOne) {
    std::string text, error;
    EXPECT_FALSE(read_input_file(dir, text, error));
    EXPECT_EQ(error, "cannot read \"" + dir + "\": it is a directory");
}

TEST_F(InputFile, AMissingFileIsRefusedWithTheReason) {
    std::string text, error;
    EXPECT_FALSE(read_input_file(dir + "/none.txt", text, error));
    EXPECT_EQ(error, "cannot read \"" + dir + "/none.txt\": No such file or directory");
}

} // namespace
