#pragma once
// The statistics of a coverage figure: how sure a share caught is, and
// whether the kit and a March test differ on the same faults.
//
// A universe run whole gives an exact figure (for the scenario and seed it
// ran): caught N of M, no interval. A sample gives Wilson's score interval
// at 95 %. It takes no account of the universe's size, so where the sample
// is a large part of its universe it is wider than it need be (conservative),
// never narrower. A row of a sample (the couplings with the aggressor below)
// is a sample of its own row: the members of a uniform sample that fall in a
// part of the universe are a uniform sample of that part, of the size that fell.
//
// Two tests on the same faults are compared pair by pair (McNemar): only
// the faults one catches and the other misses count, and under "no
// difference" each of those is either way with one chance in two. The
// p-value is the exact binomial one, two-sided.
#include <cstdint>
#include <string>

inline constexpr double Z_95 = 1.959963984540054; // the 97.5 % point of the normal distribution

struct share_interval {
    double low = 0, high = 1; // 0 .. 1
};

// Wilson's score interval for caught of n at 95 %; 0 .. 1 for n = 0.
share_interval wilson_interval(std::uint64_t caught, std::uint64_t n);

// A share caught as the reports say it: "caught 24 of 24 (exact)" for a
// universe run whole, "caught 98 of 116 sampled: 84.5 % (95 %: 76.8-90.0 %)"
// for a sample; runs the bench could not make are counted in neither.
struct coverage_figure {
    std::uint64_t caught = 0;
    std::uint64_t runs = 0;
    bool exact = false; // every member of the universe ran
};
std::string coverage_text(const coverage_figure& f);

// Faults counted by what two tests made of each.
struct paired_counts {
    std::uint64_t both = 0;        // caught by both
    std::uint64_t first_only = 0;  // caught by the first (the kit), missed by the second (a March test)
    std::uint64_t second_only = 0; // missed by the first, caught by the second
    std::uint64_t neither = 0;
    void add(bool first, bool second);
};

struct mcnemar_result {
    std::uint64_t discordant = 0; // first_only + second_only
    double chi_square = 0;        // (|b - c| - 1)^2 / (b + c), with the continuity correction; 0 when b + c = 0
    double p_value = 1;           // exact two-sided: 2 P(X <= min(b, c)), X ~ Binomial(b + c, 1/2), at most 1
    // At the 5 % level: the two tests differ on these faults.
    bool differ() const { return p_value < 0.05; }
};
mcnemar_result mcnemar_test(const paired_counts& t);
