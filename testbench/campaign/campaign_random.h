#pragma once
// Random campaigns: faults of the catalog's classes with parameters drawn
// from a seed, through sim/random.h's generator only, so that a seed gives
// the same faults with every compiler and standard library.
//
// Expectations: for the buffer memory and the 6801 cell the checks'
// algorithms are simple enough to replay, so the expectation is computed: a
// small reference memory of our own, faulted as the fault's name says, goes
// through the data check's two passes and the address check's one (ascending
// writes, then ascending reads, first mismatch ends the check), or through
// the RAM check's 255 values and restore. A buffer fault both checks miss
// escapes the kit when the cells it acts on lie outside every area that a
// later card command uses; when they lie inside one, what happens depends on
// the card's traffic, and the run is reported as observed only. Network and
// link faults are always observed only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/campaign.h"

struct random_fault {
    std::string fault_class;               // one of the catalog's classes
    std::string spec;                      // [station:]fault text, as --fault takes it
    std::optional<expected_outcome> expect; // computed, or nullopt: observed only
};

// n faults from seed; the same n and seed give the same faults.
std::vector<random_fault> draw_random_faults(std::size_t n, std::uint64_t seed);

// The faults as campaign items ("random-001", ...), each on the default scenario.
std::vector<campaign_item> random_items(std::size_t n, std::uint64_t seed);

// Which buffer check a buffer fault (in text form, without station) fails:
// 5 (the data check), 6 (the address check), 0 when both pass; -1 when the
// text is no buffer fault.
int buffer_checks_verdict(const std::string& spec);

// Whether the 6801 RAM check fails on a cpu fault (text form): 1 fails, 0
// passes, -1 when the text is no 6801 RAM fault.
int ram_check_verdict(const std::string& spec);
