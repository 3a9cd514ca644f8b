#pragma once
// The coverage matrix of a judged campaign: per run the fault, the expected
// and the observed outcome and whether they match; per fault class the
// share caught and the checks that caught it. As plain text for a person,
// as JSON and as JUnit XML for machines.
//
// Each takes the runs as a campaign_runs (a vector's, or a large campaign's
// read back from its result_store), goes over them as often as it needs and
// holds one at a time, so that a report of any size is written in constant
// memory.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testbench/campaign/campaign_item.h"

struct class_coverage {
    std::string fault_class;
    std::size_t faults = 0;     // runs of the class, the healthy one included in "none"
    std::size_t caught = 0;
    std::size_t hangs = 0;
    std::size_t escaped = 0;    // a fault and every row passed
    std::size_t passed = 0;     // expected to pass (no fault, or a harmless one)
    std::size_t mismatches = 0;
    std::size_t bench_errors = 0;
    std::vector<std::pair<std::string, std::size_t>> caught_by; // check label, count, in board order
};

// Per class, in the order classes first appear.
std::vector<class_coverage> coverage_by_class(const campaign_runs& results);

// The matrix as plain text: one line per run (name, fault, expected,
// observed, match), the differences of every mismatch, then per class the
// share caught and by which checks. No escape sequence.
void print_matrix(std::FILE* out, const campaign_runs& results);

// Which campaign a report is of, as its command line asked for it: the
// catalog (or the entries of it named), or random faults from a seed.
struct campaign_spec {
    std::size_t random = 0; // faults drawn; 0: the catalog
    std::uint64_t seed = 1;
    std::vector<std::string> only; // catalog entries named, in order; empty: all of them
    bool operator==(const campaign_spec&) const = default;
};

// What a campaign's reports tell besides its runs. A campaign that ran to
// its end as a whole has nothing to tell, and its reports are exactly the
// matrix of its runs.
struct matrix_notes {
    // Why the campaign stopped before every run was made ("stopped by
    // signal 15 (Terminated)"); "" when it ran to its end. A stopped
    // campaign's exit status is 2, and its reports say so (JSON "stopped",
    // an error of the JUnit suite).
    std::string stopped;
    std::size_t planned = 0; // stopped: the runs it was to make
    // A shard of a larger campaign: shard (1 .. shards) of the campaign
    // spec of whole runs. Only the JSON tells it (its "shard"), for
    // `testbench campaign merge` to put the shards back together.
    std::size_t shard = 0; // 0: not a shard
    std::size_t shards = 0;
    std::size_t whole = 0;
    campaign_spec campaign;
};

// The same as a JSON document and as JUnit XML (one testcase per run).
void write_matrix_json(std::ostream& out, const campaign_runs& results, const matrix_notes& notes = {});
void write_matrix_junit(std::ostream& out, const campaign_runs& results, const matrix_notes& notes = {});
std::string matrix_json(const campaign_runs& results);
std::string matrix_junit(const campaign_runs& results);
