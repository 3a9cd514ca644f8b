#pragma once
// Running a campaign's scenarios in a pool of worker processes: at most jobs
// at a time, each scenario forked into a process of its own that runs it,
// writes its observation to a pipe as JSON and exits; the campaign reads
// the pipes as they fill, judges each run as it ends, and tells its
// progress. A worker that dies or says nothing leaves an observation with
// ran false and the reason. A worker does not outlive the campaign.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"

// Runs one scenario to its observation; called in the worker's process.
using scenario_runner = std::function<observed_outcome(const scenario&)>;

// The real thing: a session of the bench (its station programs in
// station_dir, "" for beside this executable).
scenario_runner session_runner(std::string station_dir = {});

// Told after every change: scenarios done, running, left, mismatches so far.
struct campaign_progress {
    std::size_t done = 0;
    std::size_t running = 0;
    std::size_t left = 0;
    std::size_t mismatches = 0;
};
using progress_sink = std::function<void(const campaign_progress&)>;

// Runs every item through runner in the pool; results come back judged, in
// the items' order.
std::vector<campaign_result> run_campaign(const std::vector<campaign_item>& items, int jobs, const scenario_runner& runner,
                                          const progress_sink& progress = {});
