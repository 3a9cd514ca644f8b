// Floyd's sample and the keyed order of the runs.
#include "testbench/campaign/universe_sample.h"

#include <algorithm>
#include <unordered_set>

using sim::sim_random;

std::uint64_t draw_below(sim_random& r, std::uint64_t bound) {
    if (bound <= UINT32_MAX)
        return r.below(static_cast<std::uint32_t>(bound));
    // Rejection from the smallest mask that holds the bound.
    std::uint64_t mask = bound - 1;
    for (unsigned s = 1; s < 64; s <<= 1)
        mask |= mask >> s;
    while (true) {
        const std::uint64_t v = r.next() & mask;
        if (v < bound)
            return v;
    }
}

std::vector<std::uint64_t> floyd_sample(std::uint64_t population, std::uint64_t n, sim_random& r) {
    std::unordered_set<std::uint64_t> chosen;
    chosen.reserve(n);
    std::vector<std::uint64_t> out;
    out.reserve(n);
    // For j = population-n .. population-1: take t in 0..j, or j itself when t is taken already.
    for (std::uint64_t j = population - n; j < population; ++j) {
        const std::uint64_t t = draw_below(r, j + 1);
        const std::uint64_t pick = chosen.insert(t).second ? t : j;
        if (pick == j)
            chosen.insert(j);
        out.push_back(pick);
    }
    std::sort(out.begin(), out.end());
    return out;
}

universe_pick universe_pick::whole(std::uint64_t size) {
    universe_pick p;
    p.universe_ = size;
    return p;
}

universe_pick universe_pick::drawn(std::uint64_t size, std::uint64_t n, sim_random& r) {
    if (n >= size)
        return whole(size);
    universe_pick p;
    p.whole_ = false;
    p.universe_ = size;
    p.members_ = floyd_sample(size, n, r);
    return p;
}

run_order::run_order(std::uint64_t n, std::uint64_t key) : n_(n), half_(1) {
    while (half_ < 32 && (std::uint64_t{1} << (2 * half_)) < n)
        ++half_;
    sim_random r(sim_random::derive(key, 0x6F72646572)); // "order"
    for (std::uint64_t& k : keys_)
        k = r.next();
}

std::uint64_t run_order::once(std::uint64_t x) const {
    const std::uint64_t mask = (std::uint64_t{1} << half_) - 1;
    std::uint64_t left = x >> half_, right = x & mask;
    for (std::uint64_t k : keys_) {
        std::uint64_t z = (right ^ k) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 31)) * 0x94D049BB133111EBull;
        const std::uint64_t next = left ^ ((z ^ (z >> 29)) & mask);
        left = right;
        right = next;
    }
    return (left << half_) | right;
}

std::uint64_t run_order::operator()(std::uint64_t i) const {
    // A permutation of the power of four walked until it lands inside 0 .. n-1:
    // a permutation of those, fewer than four steps on the average.
    std::uint64_t x = once(i);
    while (x >= n_)
        x = once(x);
    return x;
}
