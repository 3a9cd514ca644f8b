#pragma once
// The campaign: runs scenarios of the fault catalog (or random faults), each
// on one of its long-lived worker processes (one a job), where a run's
// stations share one station_host process (or, without the program modules,
// have a process each); reads off what the operator would have seen, and
// compares it with what the catalog expects. The result is the coverage
// matrix: per fault, expected, observed and whether they match; per fault
// class, the share caught and the checks that caught it.
//
// Its parts, each in a header of its own:
//   catalog.h         the fault catalog (written as a table in catalog_table.cpp)
//   expectation.h     what a run is expected to show
//   observation.h     what a run showed
//   judging.h         the one compared with the other; the campaign's exit status
//   campaign_item.h   a scenario of the campaign and its judged result; where
//                     the items come from (catalog, shard); the judged runs
//                     as the reports go over them
//   worker_pool.h     running the scenarios in long-lived worker processes;
//                     stopping on a signal
//   result_store.h    the judged runs kept on disk as they come
//   matrix.h          the coverage matrix as text, JSON and JUnit
//   run_json.h        one run as the JSON report writes it, and read back
//   campaign_random.h random faults with computed expectations
//   campaign_reports.h what a campaign leaves: the matrix and its files
//   campaign_run.h    the command: items, pool, store, progress, reports
//   campaign_merge.h  the shards of a campaign joined into the whole
//   report_reading.h  a shard's JSON report read back, bounded, for the merge
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/catalog.h"
#include "testbench/campaign/expectation.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/observation.h"
#include "testbench/campaign/worker_pool.h"

// `testbench campaign [-j N] [--random N --seed S] [--only NAME]... [--shard K/N]
// [--json FILE] [--junit FILE] [--html FILE]` and `testbench campaign merge
// ...`; argv[0] is "campaign".
int campaign_main(int argc, char** argv);

// The options the campaign takes ("--jobs", "-j", ...), for the session's
// command line to point a user who gave one there to the campaign.
std::vector<std::string> campaign_options();
