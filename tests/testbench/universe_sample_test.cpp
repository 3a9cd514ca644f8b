// Which members of a universe a campaign runs, and in what order: Floyd's
// sample distinct, the same for a seed and uniform over many seeds; the
// keyed order a permutation that leaves every shard a fair part of every
// parameter's values.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_universe.h"
#include "testbench/campaign/universe_sample.h"

namespace {

struct sample_case {
    const char* name;
    std::uint64_t population;
    std::uint64_t n;
};
void PrintTo(const sample_case& c, std::ostream* os) { *os << c.name; }

class floyd_samples : public testing::TestWithParam<sample_case> {};

TEST_P(floyd_samples, are_n_distinct_members_ascending_and_the_same_for_a_seed) {
    const sample_case& c = GetParam();
    sim::sim_random r(7), again(7), other(8);
    const std::vector<std::uint64_t> s = floyd_sample(c.population, c.n, r);
    ASSERT_EQ(s.size(), c.n);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    EXPECT_EQ(std::set<std::uint64_t>(s.begin(), s.end()).size(), c.n) << "a member drawn twice";
    if (!s.empty()) {
        EXPECT_LT(s.back(), c.population);
    }
    EXPECT_EQ(floyd_sample(c.population, c.n, again), s) << "another sample for the same seed";
    if (c.n > 0 && c.n < c.population) {
        EXPECT_NE(floyd_sample(c.population, c.n, other), s) << "the seed changes nothing";
    }
}

const sample_case SAMPLES[] = {
    {"none", 24, 0},
    {"one", 24, 1},
    {"all_but_one", 24, 23},
    {"all", 24, 24},
    {"a_tenth_of_the_stuck_bits", 65536, 6554},
    // Above 2^32: the draws take 64 bits.
    {"from_more_than_32_bits", 1ull << 40, 1000},
    {"the_default_of_the_couplings", 4096ull * 4095 * 8 * 2 * 3, UNIVERSE_DEFAULT_SAMPLE},
};

INSTANTIATE_TEST_SUITE_P(sizes, floyd_samples, testing::ValuesIn(SAMPLES),
                         [](const testing::TestParamInfo<sample_case>& i) { return std::string(i.param.name); });

TEST(floyd_sample_counts, give_every_member_its_share_over_many_seeds) {
    // 6 of 24 drawn with 4,000 seeds: each member 1,000 times if uniform.
    constexpr std::uint64_t POPULATION = 24, N = 6, SEEDS = 4000;
    std::vector<double> count(POPULATION, 0);
    for (std::uint64_t seed = 1; seed <= SEEDS; ++seed) {
        sim::sim_random r(seed);
        for (std::uint64_t m : floyd_sample(POPULATION, N, r))
            count[m] += 1;
    }
    const double expected = static_cast<double>(SEEDS * N) / POPULATION;
    double chi_square = 0;
    for (double c : count)
        chi_square += (c - expected) * (c - expected) / expected;
    // 49.73: the 0.1 % point of chi-square with 23 degrees of freedom. The
    // seeds are fixed, so the figure is the same on every run.
    EXPECT_LT(chi_square, 49.73) << "members drawn unevenly";
    // Floyd's last step takes its top member with chance n/population like any other.
    EXPECT_GT(count[POPULATION - 1], 0.9 * expected);
    EXPECT_LT(count[POPULATION - 1], 1.1 * expected);
}

TEST(universe_picks, run_a_universe_whole_or_draw_from_it) {
    sim::sim_random r(3);
    const universe_pick whole = universe_pick::whole(24);
    EXPECT_TRUE(whole.is_whole());
    EXPECT_EQ(whole.size(), 24u);
    EXPECT_EQ(whole.member(5), 5u);
    const universe_pick all = universe_pick::drawn(24, 30, r);
    EXPECT_TRUE(all.is_whole()) << "a sample as large as its universe is the universe";
    const universe_pick some = universe_pick::drawn(24, 5, r);
    EXPECT_FALSE(some.is_whole());
    EXPECT_EQ(some.size(), 5u);
    EXPECT_EQ(some.universe_size(), 24u);
    EXPECT_LT(some.member(0), some.member(4));
}

class run_orders : public testing::TestWithParam<std::uint64_t> {};

TEST_P(run_orders, are_permutations_fixed_by_their_key) {
    const std::uint64_t n = GetParam();
    const run_order order(n, 7), again(n, 7), other(n, 8);
    std::vector<bool> seen(n, false);
    bool same_as_other = true;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t at = order(i);
        ASSERT_LT(at, n);
        ASSERT_FALSE(seen[at]) << "position " << at << " run twice";
        seen[at] = true;
        ASSERT_EQ(again(i), at);
        same_as_other = same_as_other && other(i) == at;
    }
    if (n > 3) {
        EXPECT_FALSE(same_as_other) << "the key changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(sizes, run_orders, testing::Values(1, 2, 3, 24, 1000, 4097, 65536));

TEST(run_orders_in_shards, give_each_shard_its_share_of_every_value) {
    // buffer.stuck_bit in four shards (runs k, k+4, ...): in the universe's
    // own order one shard would hold only value=0 and bit 0 or 4.
    const fault_universe u(0);
    ASSERT_EQ(u.name(), "buffer.stuck_bit");
    const run_order order(u.size(), 1);
    for (std::uint64_t shard = 0; shard < 4; ++shard) {
        std::uint64_t runs = 0, ones = 0, low_cells = 0;
        std::vector<std::uint64_t> bits(8, 0);
        for (std::uint64_t i = shard; i < u.size(); i += 4) {
            const fault_value f = u.member(order(i));
            ++runs;
            ones += f.param[2] == 1 ? 1U : 0U;
            low_cells += f.param[0] < 0x800 ? 1U : 0U;
            ++bits[static_cast<std::size_t>(f.param[1])];
        }
        ASSERT_EQ(runs, 16384u);
        // Binomial spread of 16,384 halves is 64; 400 is beyond six of it.
        EXPECT_NEAR(static_cast<double>(ones), 8192, 400) << "shard " << shard + 1;
        EXPECT_NEAR(static_cast<double>(low_cells), 8192, 400) << "shard " << shard + 1;
        for (std::uint64_t b : bits)
            EXPECT_NEAR(static_cast<double>(b), 2048, 300) << "shard " << shard + 1;
    }
}

} // namespace
