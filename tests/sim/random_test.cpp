// The bench's generator: the same sequence everywhere, bounded draws in range.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/random.h"

using namespace sim;

namespace {

TEST(sim_random, sequence_is_xoshiro256starstar_seeded_by_splitmix64) {
    // Reference values of the published algorithms; a scenario's faults
    // depend on them, so they must never change.
    sim_random one(1);
    EXPECT_EQ(one.next(), 0xB3F2AF6D0FC710C5ull);
    EXPECT_EQ(one.next(), 0x853B559647364CEAull);
    EXPECT_EQ(one.next(), 0x92F89756082A4514ull);
    // Seed 0 is checked too, because xoshiro's state must not be all zero; the splitmix64 step
    // spreads even this seed into a usable state.
    sim_random zero(0);
    EXPECT_EQ(zero.next(), 0x99EC5F36CB75F2B4ull);
    EXPECT_EQ(zero.next(), 0xBF6E1F784956452Aull);
}

TEST(sim_random, bounded_draws_stay_in_range_and_cover_it) {
    // The seed is fixed, so the counts below are the same on each run. Of 6000 draws each of the
    // six values should get about 1000, and the bounds allow 150 either way.
    sim_random r(2024);
    std::vector<int> hits(6, 0);
    for (int i = 0; i < 6000; ++i) {
        const std::uint32_t v = r.below(6);
        // Stops the test before an out-of-range value could index past the vector.
        ASSERT_LT(v, 6u);
        ++hits[v];
    }
    for (int v = 0; v < 6; ++v) {
        EXPECT_GT(hits[static_cast<std::size_t>(v)], 850) << "value " << v << " of below(6)";
        EXPECT_LT(hits[static_cast<std::size_t>(v)], 1150) << "value " << v << " of below(6)";
    }
    // No number lies below 0, so this call has a defined answer of 0.
    EXPECT_EQ(r.below(0), 0u);
    EXPECT_EQ(r.below(1), 0u);
    // Both ends belong to the range: 10 and 12 may be drawn.
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t v = r.between(10, 12);
        ASSERT_GE(v, 10u);
        ASSERT_LE(v, 12u);
    }
    EXPECT_EQ(r.between(7, 7), 7u);
    EXPECT_EQ(r.between(9, 3), 9u) << "an empty range gives its first value";
}

TEST(sim_random, chance_keeps_its_extremes_and_draws_once_whatever_p) {
    sim_random r(5);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(r.chance(0.0));
        ASSERT_TRUE(r.chance(1.0));
    }
    // Two generators with one seed stay in step only if both calls draw equally often. Skipping
    // the draw at 0.0 would leave a one number behind b.
    sim_random a(77), b(77);
    (void)a.chance(0.0);
    (void)b.chance(0.9);
    EXPECT_EQ(a.next(), b.next()) << "chance must draw exactly one number, whatever the probability";
    int heads = 0;
    for (int i = 0; i < 10000; ++i)
        heads += r.chance(0.3) ? 1 : 0;
    // 3000 are expected, with 200 allowed either way.
    EXPECT_GT(heads, 2800);
    EXPECT_LT(heads, 3200);
}

// Both arguments must matter to the derived value.
TEST(sim_random, derived_streams_differ_and_repeat) {
    EXPECT_EQ(sim_random::derive(1, 2), sim_random::derive(1, 2));
    EXPECT_NE(sim_random::derive(1, 2), sim_random::derive(1, 3));
    EXPECT_NE(sim_random::derive(1, 2), sim_random::derive(2, 2));
}

} // namespace
