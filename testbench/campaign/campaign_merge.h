#pragma once
// `testbench campaign merge [--json FILE] [--junit FILE] [--html FILE] REPORT...`:
// the JSON reports of the shards of one campaign (each made by `testbench
// campaign --shard K/N --json REPORT`, on any machine) put back together. It
// prints the matrix of the whole campaign, writes its JSON, JUnit and
// picture, and exits with its status: all of them (the picture without the
// final screens, which the JSON does not carry) byte for byte what the
// campaign run whole on one machine gives.
//
// The sums are checked before anything is merged. The campaign's items are
// made again from what the shards say it was (its kind: the catalog, or the
// entries of it named, or random faults of a count and seed), and every
// shard is held against them: all of the one campaign, cut into as many
// shards, each shard there once and run to its end, with as many runs as
// its slice of the campaign has, and each of its runs the campaign's run of
// that place (its scenario, class, fault and expectation). Otherwise it
// names the shard and the run and merges nothing. No report is written over
// one it reads. A report is read one run at a time, bounded
// (report_reading.h); the texts of its runs are shown with every invisible
// byte escaped (words.h's visible()).
#include <cstdio>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_reports.h"

// argv[0] is "merge".
int campaign_merge_main(int argc, char** argv);

// The merge itself, for the command line and tests: exit status, errors on
// err. command_line (the program first) goes in its reports' provenance.
int merge_shard_reports(const std::vector<std::string>& reports, const report_files& files, std::FILE* out, std::FILE* err,
                        const std::vector<std::string>& command_line = {});
