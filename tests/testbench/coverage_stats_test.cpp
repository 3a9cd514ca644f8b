// The statistics of a coverage figure against published values: Wilson's
// intervals as Newcombe (Statistics in Medicine 17, 1998) tabulates them,
// McNemar's test on tables worked by hand and Agresti's (Categorical Data
// Analysis, the presidential approval ratings).
#include <gtest/gtest.h>

#include "testbench/campaign/coverage_stats.h"

namespace {

// Checks the coverage statistics with two tables of worked cases, one for the interval of a single
// share and one for the paired comparison of two. Each row becomes a named parameterized test that
// computes the result afresh and compares it with the row's figures. Plain tests cover the rest:
// the interval's exact ends, the wording of a figure and the sorting of outcome pairs into cells.
struct wilson_case {
    const char* name;
    std::uint64_t caught, n;
    double low, high; // to four places
};
void PrintTo(const wilson_case& c, std::ostream* os) { *os << c.name; }

const wilson_case WILSON[] = {
    {"newcombe_81_of_263", 81, 263, 0.2553, 0.3662},
    {"newcombe_15_of_148", 15, 148, 0.0624, 0.1605},
    {"newcombe_0_of_20", 0, 20, 0.0, 0.1611},
    {"newcombe_1_of_29", 1, 29, 0.0061, 0.1718},
    {"half_of_ten", 5, 10, 0.2366, 0.7634},
    {"all_of_ten", 10, 10, 0.7225, 1.0},
    // The README's cannot-fall figure: 98 of 116 drawn.
    {"cannot_fall_98_of_116", 98, 116, 0.7680, 0.8995},
    {"nothing_drawn", 0, 0, 0.0, 1.0},
};

class wilson_intervals : public testing::TestWithParam<wilson_case> {};

TEST_P(wilson_intervals, are_the_published_ones) {
    const wilson_case& c = GetParam();
    const share_interval i = wilson_interval(c.caught, c.n);
    // Half a unit in the fourth place: a result passes when it agrees with the tabled figure as
    // rounded.
    EXPECT_NEAR(i.low, c.low, 0.00005);
    EXPECT_NEAR(i.high, c.high, 0.00005);
}

INSTANTIATE_TEST_SUITE_P(counts, wilson_intervals, testing::ValuesIn(WILSON),
                         [](const testing::TestParamInfo<wilson_case>& i) { return std::string(i.param.name); });

// Compared without a tolerance, since a rounding residue near 1e-17 would pass the table's test
// and still not be a true 0 or 1.
TEST(wilson_interval_ends, are_exact_at_none_and_all) {
    EXPECT_EQ(wilson_interval(0, 65536).low, 0.0);
    EXPECT_EQ(wilson_interval(65536, 65536).high, 1.0);
}

TEST(coverage_texts, say_exact_where_the_universe_ran_whole_and_give_the_interval_of_a_sample) {
    EXPECT_EQ(coverage_text({24, 24, true}), "caught 24 of 24 (exact)");
    EXPECT_EQ(coverage_text({27648, 32768, true}), "caught 27648 of 32768 (exact)");
    // 98 / 116 is 0.8448, printed as 84.5 %. With nothing drawn there is no share to divide out,
    // so the last text stops after the counts.
    EXPECT_EQ(coverage_text({98, 116, false}), "caught 98 of 116 sampled: 84.5 % (95 %: 76.8-90.0 %)");
    EXPECT_EQ(coverage_text({0, 20, false}), "caught 0 of 20 sampled: 0.0 % (95 %: 0.0-16.1 %)");
    EXPECT_EQ(coverage_text({0, 0, false}), "caught 0 of 0 sampled");
}

struct mcnemar_case {
    const char* name;
    paired_counts table;
    double chi_square, p_value;
    bool differ;
};
void PrintTo(const mcnemar_case& c, std::ostream* os) { *os << c.name; }

// The statistic is (|b - c| - 1)^2 / (b + c) over the discordant counts: 15 against 5 gives 9^2 /
// 20. For 4 against 4 that formula would give 1/8 and the doubled tail would exceed 1, so the even
// row pins 0 and 1 instead.
const mcnemar_case MCNEMAR[] = {
    // P(X <= 0 | 5, 1/2) = 1/32, twice.
    {"zero_against_five", {10, 0, 5, 3}, 16.0 / 5, 2.0 / 32, false},
    // P(X <= 1 | 7, 1/2) = 8/128, twice.
    {"one_against_six", {0, 1, 6, 0}, 16.0 / 7, 16.0 / 128, false},
    // P(X <= 5 | 20, 1/2) = 21,700 / 2^20, twice.
    {"fifteen_against_five", {40, 15, 5, 40}, 81.0 / 20, 43400.0 / 1048576, true},
    // Agresti: 794, 150, 86, 570; corrected statistic 63^2 / 236.
    {"agresti_approval", {794, 150, 86, 570}, 3969.0 / 236, 3.715936e-05, true},
    {"no_discordant_faults", {100, 0, 0, 5}, 0.0, 1.0, false},
    {"even", {3, 4, 4, 3}, 0.0, 1.0, false},
};

class mcnemar_tests : public testing::TestWithParam<mcnemar_case> {};

TEST_P(mcnemar_tests, give_the_worked_values) {
    const mcnemar_case& c = GetParam();
    const mcnemar_result r = mcnemar_test(c.table);
    EXPECT_EQ(r.discordant, c.table.first_only + c.table.second_only);
    EXPECT_NEAR(r.chi_square, c.chi_square, 1e-9);
    // The tolerance scales with the expected value, because an absolute one fit for 1.0 would say
    // little about 3.7e-05.
    EXPECT_NEAR(r.p_value, c.p_value, c.p_value * 1e-6);
    EXPECT_EQ(r.differ(), c.differ);
}

INSTANTIATE_TEST_SUITE_P(tables, mcnemar_tests, testing::ValuesIn(MCNEMAR),
                         [](const testing::TestParamInfo<mcnemar_case>& i) { return std::string(i.param.name); });

TEST(paired_counts_added, fall_in_their_cells) {
    paired_counts t;
    t.add(true, true);
    t.add(true, false);
    // Added twice so that swapped arguments show: first_only must be 2 while second_only is 1.
    t.add(true, false);
    t.add(false, true);
    t.add(false, false);
    EXPECT_EQ(t.both, 1u);
    EXPECT_EQ(t.first_only, 2u);
    EXPECT_EQ(t.second_only, 1u);
    EXPECT_EQ(t.neither, 1u);
}

} // namespace
