// Wilson's interval and McNemar's paired test.
#include "testbench/campaign/coverage_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

share_interval wilson_interval(std::uint64_t caught, std::uint64_t n) {
    if (n == 0)
        return {};
    const auto size = static_cast<double>(n);
    const double p = static_cast<double>(caught) / size;
    const double z2 = Z_95 * Z_95;
    const double denominator = 1 + z2 / size;
    const double centre = (p + z2 / (2 * size)) / denominator;
    const double half = Z_95 / denominator * std::sqrt(p * (1 - p) / size + z2 / (4 * size * size));
    // At 0 and at n one end is exactly the share: rounding must not move it.
    return {caught == 0 ? 0.0 : std::max(0.0, centre - half), caught == n ? 1.0 : std::min(1.0, centre + half)};
}

std::string coverage_text(const coverage_figure& f) {
    const std::string counts = "caught " + std::to_string(f.caught) + " of " + std::to_string(f.runs);
    if (f.exact)
        return counts + " (exact)";
    // Must come before the percentage, which divides by runs.
    if (f.runs == 0)
        return counts + " sampled";
    const share_interval i = wilson_interval(f.caught, f.runs);
    char text[96];
    std::snprintf(text, sizeof text, " sampled: %.1f %% (95 %%: %.1f-%.1f %%)",
                  100.0 * static_cast<double>(f.caught) / static_cast<double>(f.runs), 100.0 * i.low, 100.0 * i.high);
    return counts + text;
}

void paired_counts::add(bool first, bool second) {
    if (first && second)
        ++both;
    else if (first)
        ++first_only;
    else if (second)
        ++second_only;
    else
        ++neither;
}

mcnemar_result mcnemar_test(const paired_counts& t) {
    mcnemar_result r;
    const std::uint64_t b = t.first_only, c = t.second_only;
    r.discordant = b + c;
    if (r.discordant == 0)
        return r;
    // With b = c the gap is -1; squaring it unchecked would give a statistic above zero for no
    // difference at all.
    const double gap = std::fabs(static_cast<double>(b) - static_cast<double>(c)) - 1;
    r.chi_square = gap > 0 ? gap * gap / static_cast<double>(r.discordant) : 0.0;
    // P(X <= m) summed in logarithms: the terms are too small for doubles at thousands of faults.
    const auto n = static_cast<double>(r.discordant);
    const std::uint64_t m = std::min(b, c);
    const double log_half_n = n * std::log(0.5);
    double tail = 0;
    for (std::uint64_t i = 0; i <= m; ++i) {
        const auto k = static_cast<double>(i);
        // Each term is C(n, k) / 2^n. For b = 1, c = 5 the sum is (1 + 6) / 64, about 0.109, so p
        // is about 0.219.
        tail += std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1) + log_half_n);
    }
    // When b = c, doubling counts the middle term twice and passes 1: for 1 and 1, 2 * 0.75 = 1.5.
    r.p_value = std::min(1.0, 2 * tail);
    return r;
}
