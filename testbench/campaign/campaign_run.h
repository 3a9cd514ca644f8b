#pragma once
// `testbench campaign` once its command line is read: the items it asks for
// (the catalog, some of it, or random faults; all of them, or one shard) run
// in the worker pool, each judged run kept in a result_store as it comes,
// the progress on standard error, and the reports written from the store,
// also when a signal stops the campaign half-way: then they hold every run
// that finished and say that the campaign was stopped.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "testbench/campaign/campaign_reports.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/worker_pool.h"

struct campaign_request {
    campaign_spec campaign;
    int jobs = 1;
    std::size_t shard = 0; // 1 .. shards: that shard only; 0: the whole campaign
    std::size_t shards = 0;
    report_files files;
    std::vector<std::string> command_line; // the arguments as given, the program first, for the reports
};

// The items of a campaign, all of them, in its order; the error names what
// it asks for that there is not (a scenario --only names).
catalog_pick campaign_items(const campaign_spec& campaign);

// Runs the campaign through runner, writes the matrix to out and the files,
// and tells its progress and any error on err. Returns the exit status.
int run_campaign_command(const campaign_request& request, const scenario_runner& runner, std::FILE* out, std::FILE* err);

// A campaign's progress as a person follows it: on a terminal one line kept
// up to date, which ends as the line of the end ("... done in 12.5 s ...");
// elsewhere (a pipe, a CI log) a line when it starts, one every few seconds,
// and one at its end.
class progress_report {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds EVERY{5};

    progress_report(std::FILE* err, bool terminal, std::size_t runs, int jobs, clock::time_point start);
    void update(const campaign_progress& p, clock::time_point now);
    // The campaign is over: how it ended, and how many runs its reports hold.
    void finish(const campaign_progress& p, const std::string& stopped, clock::time_point now);

private:
    std::FILE* err_;
    bool terminal_;
    std::size_t runs_;
    clock::time_point start_;
    clock::time_point last_line_;
};

// Whether the progress can be one line kept up to date: on a terminal whose
// type (TERM) is known to erase to the end of a line; a dumb one (TERM=dumb,
// an editor's shell buffer) gets the lines of a log.
bool keeps_one_line(bool terminal, const char* term);

// "stopped by signal 15 (Terminated)".
std::string stopped_by(int signal);
