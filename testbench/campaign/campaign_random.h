#pragma once
// Random campaigns: faults of the catalog's classes with parameters drawn
// from a seed, through sim/random.h's generator only, so that a seed gives
// the same faults with every compiler and standard library.
//
// Expectations: buffer and 6801 faults are computed by replaying the checks
// (check_replay.h). A buffer fault both checks miss escapes the kit when the
// cells it acts on lie outside every area that a later card command uses;
// when they lie inside one, what happens depends on the card's traffic, and
// the run is reported as observed only. Network and link faults are always
// observed only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/check_replay.h"
#include "sim/random.h"

struct random_fault {
    std::string fault_class;               // one of the catalog's classes
    fault_placement placed;                // drawn typed; its given text is what --fault would take
    std::optional<expected_outcome> expect; // computed, or nullopt: observed only
};

// The faults of a seed, one after the other.
class random_drawing {
public:
    explicit random_drawing(std::uint64_t seed);
    random_fault next();
    void skip(); // draws the next fault and drops it, its expectation never computed

private:
    sim::sim_random r_;
};

// The most faults a random campaign draws.
inline constexpr std::size_t MOST_RANDOM_FAULTS = 100000;

// What the replayed checks say a fault's run must show (the rules above,
// for any fault, whatever drew it); nullopt: observed only.
std::optional<expected_outcome> computed_expectation(const fault_value& fault);

// n faults from seed; the same n and seed give the same faults.
std::vector<random_fault> draw_random_faults(std::size_t n, std::uint64_t seed);

// A drawn fault as the campaign item number (1-based) of its seed:
// "random-001", ..., on the default scenario.
campaign_item random_item(std::size_t number, std::uint64_t seed, random_fault f);

// The faults as campaign items ("random-001", ...), each on the default scenario.
std::vector<campaign_item> random_items(std::size_t n, std::uint64_t seed);

// The same items, each drawn only when it is wanted.
std::unique_ptr<item_source> random_source(std::size_t n, std::uint64_t seed);
