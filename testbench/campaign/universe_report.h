#pragma once
// What the reports say of a universe campaign besides its runs: per fault
// model, the share the kit caught ("caught 24 of 24 (exact)" for a universe
// run whole, "caught 98 of 116 sampled: 84.5 % (95 %: 76.8-90.0 %)" for a
// sample), March C- and MATS+ over the same members with the kit compared to
// each pair by pair (McNemar), and the kit's escapes in groups, largest first.
//
// A universe is one row, or one row per memory fault model where its
// members fall in more than one (a coupling's aggressor above or below its
// victim): the members of a sample in one model are a sample of that model.
// Runs the bench could not make count in no figure; they are told apart.
//
// The figures are made in one pass over the runs, from the plan the
// campaign's --universe text gives (universe_plan_read): a campaign, its shards merged
// and the campaign read back all make the same.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/campaign_universe.h"
#include "testbench/campaign/coverage_stats.h"
#include "testbench/campaign/escape_groups.h"
#include "testbench/campaign/matrix.h"

// One fault model of one universe.
struct universe_row {
    std::string model; // the memory fault model ("stuck-at"); "" for a fault that is none
    std::uint64_t ran = 0;      // runs made, the only ones counted
    std::uint64_t caught = 0;   // a row of the kit failed
    bool memory = false;        // the March tests apply (a memory fault)
    std::uint64_t march_c_minus = 0;
    std::uint64_t mats_plus = 0;
    paired_counts vs_march_c_minus; // the kit first
    paired_counts vs_mats_plus;
};

struct universe_figures {
    std::string universe; // as --universe names it: "buffer.stuck_bit:value=1", "master:network.lose_frame"
    std::uint64_t size = 0;   // members of the universe
    bool whole = true;        // every member ran (else a sample)
    std::uint64_t planned = 0; // members the campaign runs
    std::uint64_t not_made = 0; // runs the bench could not make
    std::vector<universe_row> rows; // in MEMORY_FAULT_MODELS order, the fault that is none last
    std::vector<escape_group> escapes; // largest first
};

// The figures of each universe of the plan, in the plan's order.
std::vector<universe_figures> universe_report(const campaign_runs& runs, const universe_plan& plan);

// The plan of a universe campaign (universe_plan_read of its --universe
// text); false when the campaign has none or the text does not read.
bool universe_plan_of(const campaign_spec& spec, universe_plan& plan);

// A row's three figures, as the reports write them.
std::string kit_figure(const universe_figures& u, const universe_row& row);
std::string march_c_minus_figure(const universe_figures& u, const universe_row& row);
std::string mats_plus_figure(const universe_figures& u, const universe_row& row);
// The kit beside a March test in a sentence: "the same faults caught",
// "differ: 12 caught by the kit only, 0 by March C- only (McNemar p = 0.0005)".
std::string paired_sentence(const paired_counts& pairs, const std::string& other);
// "buffer.stuck_bit: 65536 faults, run whole"; "buffer.coupling: 10000 drawn of 805109760 (seed 7)".
std::string universe_heading(const universe_figures& u, std::uint64_t seed);

// "3 runs the bench could not make, left out of the counts" ("1 run ...").
std::string not_made_sentence(std::uint64_t not_made);

// What campaign the reports are of, in a sentence.
std::string universe_description(const campaign_spec& spec);

// The section of the text matrix.
void print_universe_report(std::FILE* out, const campaign_runs& runs, const campaign_spec& spec);
