#pragma once
// Breaches: the rules of the backplane a participant broke, as its readers
// found them, and their wording. The first one found is kept with what it was
// ("wrote a ring record of 65535 bytes on its ring to the bench (a record
// carries at most 8192)", said of "the master"); from then on nothing more is
// read from that participant. Every text a breach can have is made here.
#include <cstdint>
#include <string>

#include "backplane/bp_parts.h"
#include "backplane/bp_ring.h"
#include "sim/clock.h"

// A rule broken by a participant, as its reader found it.
struct bp_breach {
    std::uint32_t who;
    std::string what; // "wrote a ring record of 65535 bytes on its ring to the bench (...)", after "the master"
};

class bp_breaches {
public:
    explicit bp_breaches(std::uint32_t stations) : count(stations) {}

    // p broke a rule: what it did.
    void by(std::uint32_t p, std::string what);
    // The first rule broken, nullptr while none is.
    const bp_breach* first() const { return first_breach.who == NOBODY ? nullptr : &first_breach; }
    bool broke(std::uint32_t p) const { return p <= count && broken[p]; }

private:
    static constexpr std::uint32_t NOBODY = ~std::uint32_t{0};
    std::uint32_t count;
    bool broken[BACKPLANE_MAX_PARTICIPANTS] = {};
    bp_breach first_breach{NOBODY, {}};
};

// The words of each breach, said of the participant who broke the rule.
namespace bp_words {
// "the bench", "the slave", "station 3": p as the slots name it.
std::string name(const bp_parts& parts, std::uint32_t p);
// Of a ring's producer (the reader named `reader` found it) or of its
// consumer (found by the producer `writer`).
std::string ring(const bp_ring_trouble& t, const std::string& reader_or_writer);
// Of a station whose ring from the bench stood full, its read position still, for `seconds` of wall time.
std::string ring_full(std::uint64_t bytes, double seconds);
std::string clock_back(sim::vtime from, sim::vtime to);
std::string clock_past(sim::vtime to, sim::vtime horizon);
std::string promise_back(sim::vtime from, sim::vtime to);
std::string bad_state(std::uint32_t value);
} // namespace bp_words
