#pragma once
// A universe campaign's items: every member of each universe named, or a
// sample of those too large to run whole, each on the default scenario with
// its fault on the station named (the slave when none is; link faults go to
// the cable), in the shuffled order of universe_sample.h.
//
//   universe_campaign c = universe_source("buffer.stuck_bit,master:network.lose_frame", 0, 7);
//   if (!c.error.empty()) ...;   // as --universe would say it
//   items = std::move(c.items);  // an item_source for the worker pool, shards and all
//
// Sizes and samples: a universe of at most UNIVERSE_WHOLE_LIMIT members
// runs whole unless a sample size below its size is given; a larger one
// draws the sample size given, or UNIVERSE_DEFAULT_SAMPLE. Each universe
// draws from a stream of its own derived from the seed and its place in
// the list, so that its sample stays the same whatever else is named after
// it. Items are named "buffer.stuck_bit-012345" (its member number in the
// universe; "master-network.lose_frame-3" on another station than the
// slave), take their class from the catalog's classes, and get the
// expectation the replayed checks compute (campaign_random.h), or none.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "faults/fault_universe.h"
#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/universe_sample.h"

// One universe of a campaign, and what of it runs.
struct universe_part {
    std::string station; // "slave", "master", ...
    fault_universe universe;
    universe_pick picked;
    std::uint64_t first = 0; // its first run among the campaign's runs before shuffling
};

struct universe_plan {
    std::vector<universe_part> parts;
    std::uint64_t seed = 1;
    std::uint64_t runs() const { return parts.empty() ? 0 : parts.back().first + parts.back().picked.size(); }
};

// A --universe text read into its plan: "" and the plan, or the error, as --fault and
// universe_read say it. sample: 0 for none given.
std::string universe_plan_read(std::string_view spec, std::uint64_t sample, std::uint64_t seed, universe_plan& out);

// The run at position i (0 <= i < runs()) of a plan: its part and member.
struct universe_run {
    const universe_part* part = nullptr;
    std::uint64_t member = 0; // its number in the part's universe
};
universe_run universe_run_at(const universe_plan& plan, std::uint64_t position);

// The part a run belongs to, by the fault its item gives
// ("master:network.lose_frame:kind=poll,..."): its station and kind; nullptr
// when no part has them. For the matrix, to count each run in its universe.
const universe_part* universe_part_of(const universe_plan& plan, std::string_view given);

// The campaign item of member number member of a part, as universe_source makes it.
campaign_item universe_item(const universe_part& part, std::uint64_t member, std::uint64_t seed);

// The class the catalog counts a kind's faults in: "buffer stuck-at", "6801 RAM", "network", ...
std::string universe_fault_class(const fault_value& fault);

struct universe_campaign {
    std::unique_ptr<item_source> items; // nullptr on an error
    std::shared_ptr<const universe_plan> plan;
    std::string error;
};
universe_campaign universe_source(std::string_view spec, std::uint64_t sample, std::uint64_t seed);
