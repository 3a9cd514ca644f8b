#pragma once
// `testbench campaign merge [--json FILE] [--junit FILE] REPORT...`: the JSON
// reports of the shards of one campaign (each made by `testbench campaign
// --shard K/N --json REPORT`, on any machine) put back together. It prints
// the matrix of the whole campaign, writes its JSON and JUnit, and exits
// with its status: all of them byte for byte what the campaign run whole on
// one machine gives.
//
// Every shard must be there, once, each run to its end, all of the one
// campaign (the catalog, the same entries of it, or the same random faults
// and seed, cut into as many shards); otherwise it says which is not and
// merges nothing. A report is read one run at a time, in constant memory.
#include <cstdio>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_reports.h"

// argv[0] is "merge".
int campaign_merge_main(int argc, char** argv);

// The merge itself, for the command line and tests: exit status, errors on err.
int merge_shard_reports(const std::vector<std::string>& reports, const report_files& files, std::FILE* out, std::FILE* err);
