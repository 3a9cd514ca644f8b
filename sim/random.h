#pragma once
// A small deterministic generator for the faults and the bench: xoshiro256**
// seeded through splitmix64. Its sequence depends only on the seed, never on
// the standard library (no std::uniform_int_distribution, no std::random_device),
// so a scenario with a seed repeats exactly on every machine and compiler.
#include <cstdint>

namespace sim {

class sim_random {
public:
    explicit sim_random(std::uint64_t seed) {
        std::uint64_t x = seed;
        for (auto& word : s)
            word = splitmix64(x);
    }

    // The next 64 random bits.
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    // A uniform integer 0 .. bound-1 (0 when bound is 0), without modulo bias.
    std::uint32_t below(std::uint32_t bound) {
        if (bound == 0)
            return 0;
        std::uint64_t m = (next() >> 32) * bound;
        auto low = static_cast<std::uint32_t>(m);
        if (low < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (low < threshold) {
                m = (next() >> 32) * bound;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

    // A uniform integer first .. last, both included.
    std::uint32_t between(std::uint32_t first, std::uint32_t last) {
        if (last <= first)
            return first;
        const std::uint32_t span = last - first;
        return span == UINT32_MAX ? static_cast<std::uint32_t>(next() >> 32) : first + below(span + 1);
    }

    // True with probability p: never for p <= 0, always for p >= 1.
    // Always draws exactly one number, so the sequence does not depend on p.
    bool chance(double p) {
        const double u = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); // [0, 1)
        return u < p;
    }

    // A seed for an independent stream derived from a scenario seed, so that
    // each fault or device draws from its own sequence.
    static std::uint64_t derive(std::uint64_t seed, std::uint64_t stream) {
        std::uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ull);
        return splitmix64(x);
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) {
        return (x << k) | (x >> (64 - k));
    }
    static std::uint64_t splitmix64(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t s[4];
};

} // namespace sim
