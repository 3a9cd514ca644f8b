#pragma once
// Running a campaign's scenarios in a pool of worker processes.
//
// Workers: one per job, forked when the campaign starts, while its process
// is still small, and living as long as the campaign. The campaign tells a
// worker the position of its next item over a socket; the worker makes that
// item from its own copy of the item source (campaign_item.h), runs it, and
// writes back its observation in the record's binary form (result_binary.h),
// its length first. Each run's station
// processes are the worker's children, never the campaign's.
//
// Results: the campaign judges each run as it ends and hands the judged
// result to a sink at once, so that it keeps nothing of a run once it is
// judged. A worker that dies in a run, or says nothing the campaign can
// read, leaves that run an observation with ran false and the reason, and a
// new worker takes its place.
//
// Lifetimes: no worker outlives the campaign. A worker dies with the
// campaign's process (PR_SET_PDEATHSIG), each station process with its
// worker, and a worker sits in a process group of its own, so that a Ctrl-C
// at the terminal reaches the campaign and not the runs.
//
// Stopping: while a stop_signals lives, SIGINT, SIGTERM and SIGHUP stop the
// campaign instead of ending the process. No new run starts, the runs in
// progress are abandoned (their workers killed), and run_campaign says
// which signal stopped it; every run handed to the sink before stays there,
// so that the reports can hold every finished run.
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/session/stop_signal_handlers.h"

// Runs one scenario to its observation; called in the worker's process.
using scenario_runner = std::function<observed_outcome(const scenario&)>;

// The real thing: a session of the bench (its station programs in
// station_dir, "" for beside this executable).
scenario_runner session_runner(std::string station_dir = {});

// Told after every change, and at least once a second: scenarios done,
// running, left, mismatches so far.
struct campaign_progress {
    std::size_t done = 0;
    std::size_t running = 0;
    std::size_t left = 0;
    std::size_t mismatches = 0;
};
using progress_sink = std::function<void(const campaign_progress&)>;

// Where each judged run goes, with its position among the items, in the
// order the runs end. False: it could not take the run, and the campaign
// stops there.
using result_sink = std::function<bool(std::size_t position, campaign_result&& result)>;

// SIGINT, SIGTERM and SIGHUP caught while one lives (one at a time in a
// process): the first such signal is remembered, and a campaign running
// under it stops. The handlers before it come back when it goes; a signal
// caught is not delivered again.
class stop_signals {
public:
    stop_signals();
    ~stop_signals();
    stop_signals(const stop_signals&) = delete;
    stop_signals& operator=(const stop_signals&) = delete;

    // The first signal caught, 0 when none was.
    int caught() const;
    // Readable once a signal has been caught (for poll).
    int wake_fd() const { return wake_[0]; }

private:
    saved_stop_handlers old_;
    int wake_[2] = {-1, -1};
};

// How a campaign ended.
struct campaign_end {
    int signal = 0;            // the signal that stopped it; 0 when it was not stopped
    bool sink_refused = false; // the sink would not take a run
    std::size_t finished = 0;  // runs handed to the sink
    bool stopped() const { return signal != 0 || sink_refused; }
};

// Runs every item through runner with jobs workers, each judged result to
// sink as it comes. Stops early on a signal caught by stop (one is made
// for the campaign's time when stop is null).
campaign_end run_campaign(item_source& items, int jobs, const scenario_runner& runner, const result_sink& sink,
                          const progress_sink& progress = {}, const stop_signals* stop = nullptr);

// The same for items already made: the results come back in the items'
// order (those that finished, when the campaign was stopped).
std::vector<campaign_result> run_campaign(const std::vector<campaign_item>& items, int jobs, const scenario_runner& runner,
                                          const progress_sink& progress = {});
