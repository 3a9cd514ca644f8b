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
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/check_replay.h"

struct random_fault {
    std::string fault_class;               // one of the catalog's classes
    std::string spec;                      // [station:]fault text, as --fault takes it
    std::optional<expected_outcome> expect; // computed, or nullopt: observed only
};

// n faults from seed; the same n and seed give the same faults.
std::vector<random_fault> draw_random_faults(std::size_t n, std::uint64_t seed);

// The faults as campaign items ("random-001", ...), each on the default scenario.
std::vector<campaign_item> random_items(std::size_t n, std::uint64_t seed);
