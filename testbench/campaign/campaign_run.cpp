// Running a campaign to its reports: source, pool, store, notes.
#include "testbench/campaign/campaign_run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "faults/words.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/result_store.h"
#include "testbench/reports/reports.h"

namespace {

// Takes a campaign request from its items to an exit status, and turns the pool's progress into
// text on the error stream. run_campaign_command picks the items, cuts them to a shard if asked,
// checks the reports and opens the store, so that each of these can refuse before a run is spent.
// The pool then calls back twice over: one callback puts a result into the store under its
// position, the other keeps the latest counts and passes them to progress_report. The final count,
// the reports and the exit status are read from the store.
int failure(std::FILE* err, const std::string& message) {
    // A name given on the command line reaches the terminal escaped.
    put_text(err, "testbench campaign: " + visible(message, true) + "\n");
    return EXIT_BENCH_ERROR;
}

// Under a minute there is one decimal; from there on fractions are cut, not rounded: 125.9 gives
// "2 min 05 s", and 3725 gives "1 h 02 min" with its 5 seconds dropped.
std::string wall_text(double seconds) {
    char text[48];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
    else
        std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds) / 3600, static_cast<int>(seconds) / 60 % 60);
    return text;
}

double seconds_between(progress_report::clock::time_point a, progress_report::clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

std::string stopped_by(int signal) {
    const char* name = strsignal(signal);
    // strsignal may return null on some systems for a number it does not know; the brackets are
    // left out then.
    return "stopped by signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

// ---- progress ---------------------------------------------------------------------------

bool keeps_one_line(bool terminal, const char* term) {
    // The null test has to come before the string_view, which must not be made from a null
    // pointer. An empty TERM counts as no terminal type at all.
    return terminal && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// last_line_ begins at the start time, so the next log line comes no sooner than EVERY after this
// one. On a terminal nothing is printed until the first update.
progress_report::progress_report(std::FILE* err, bool terminal, std::size_t runs, int jobs, clock::time_point start)
    : err_(err), terminal_(terminal), runs_(runs), start_(start), last_line_(start) {
    if (!terminal_)
        put_text(err_, "campaign: " + std::to_string(runs) + " runs, " + std::to_string(jobs) + " at a time\n");
}

void progress_report::update(const campaign_progress& p, clock::time_point now) {
    char line[200];
    if (terminal_) {
        // The one updating line: carriage return, the text, erase to the end of the line.
        std::snprintf(line, sizeof line, "\rcampaign: %zu done, %zu running, %zu left, %zu not as expected\x1b[K", p.done, p.running,
                      p.left, p.mismatches);
        std::fputs(line, err_);
        // The line has no newline, so a buffered stream could hold it back without this flush.
        std::fflush(err_);
        return;
    }
    // An update that comes too soon is dropped, not kept for later. finish() does not pass through
    // here, so the last counts are still told.
    if (now - last_line_ < EVERY)
        return;
    last_line_ = now;
    const double elapsed = seconds_between(start_, now);
    // The average since the start, not the present speed. With 40 done in 20 s it is 2.0; 50 left
    // and 10 running then make 60 / 2.0, "about 30.0 s left". While nothing is done the rate is 0
    // and the estimate is left out, which also keeps the division from a zero.
    const double rate = elapsed > 0 ? static_cast<double>(p.done) / elapsed : 0;
    std::string left = rate > 0 ? ", about " + wall_text(static_cast<double>(p.left + p.running) / rate) + " left" : "";
    std::snprintf(line, sizeof line, "campaign: %zu of %zu done, %zu running, %zu not as expected, %.1f runs/s", p.done, runs_, p.running,
                  p.mismatches, rate);
    put_text(err_, line + left + "\n");
    std::fflush(err_);
}

void progress_report::finish(const campaign_progress& p, const std::string& stopped, clock::time_point now) {
    // Clears the updating line, which may be longer than the closing line that takes its place.
    if (terminal_)
        std::fputs("\r\x1b[K", err_);
    const double elapsed = seconds_between(start_, now);
    char rate[48];
    std::snprintf(rate, sizeof rate, "%.1f runs/s", elapsed > 0 ? static_cast<double>(p.done) / elapsed : 0.0);
    if (!stopped.empty())
        put_text(err_, "campaign: " + stopped + " after " + wall_text(elapsed) + "; the reports hold the " + std::to_string(p.done) +
                           " of " + std::to_string(runs_) + " runs that finished\n");
    else
        put_text(err_, "campaign: " + std::to_string(p.done) + " of " + std::to_string(runs_) + " done in " + wall_text(elapsed) + ", " +
                           rate + ", " + std::to_string(p.mismatches) + " not as expected\n");
    std::fflush(err_);
}

// ---- the command ---------------------------------------------------------------------------

catalog_pick campaign_items(const campaign_spec& campaign) {
    // Random faults come first: with a count above 0 the scenarios in only are not looked at.
    if (campaign.random > 0)
        return {random_source(campaign.random, campaign.seed), ""};
    return catalog_source(campaign.only);
}

int run_campaign_command(const campaign_request& request, const scenario_runner& runner, std::FILE* out, std::FILE* err) {
    const report_write_signals quiet; // also while it runs: a reader of its progress may go
    catalog_pick pick = campaign_items(request.campaign);
    if (!pick.error.empty())
        return failure(err, pick.error);
    std::unique_ptr<item_source> items = std::move(pick.items);
    matrix_notes notes;
    notes.campaign = request.campaign;
    notes.command_line = request.command_line;
    // Taken before the shard is cut, so whole is the size of the campaign and planned, further
    // down, the size of what runs here.
    notes.whole = items->size();
    if (request.shard > 0) {
        notes.shard = request.shard;
        notes.shards = request.shards;
        items = std::make_unique<shard_items>(std::move(items), request.shard, request.shards);
    }
    notes.planned = items->size();

    campaign_report_set reports(request.files);
    if (std::string e = reports.prepare(); !e.empty())
        return failure(err, e);
    result_store store(items->size());
    if (!store.ok())
        return failure(err, store.error());

    // Handed to the pool by address, so it has to outlive run_campaign.
    stop_signals stop;
    const auto start = progress_report::clock::now();
    // For the progress text alone; the pool gets request.jobs as given. Jobs below 1 count as 1,
    // and 8 jobs for 3 items read "3 at a time".
    const int at_a_time = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(request.jobs, 1)), items->size()));
    progress_report progress(err, keeps_one_line(isatty(fileno(err)) != 0, std::getenv("TERM")), items->size(), at_a_time, start);
    campaign_progress last;
    // Whether an HTML report is asked for decides the form a result is kept in. What put returns
    // goes back to the pool, and a refusal shows up below as end.sink_refused.
    const campaign_end end = run_campaign(
        *items, request.jobs, runner, [&](std::size_t position, campaign_result&& r) { return store.put(position, request.files.html.empty() ? report_form(r) : picture_form(r)); },
        [&](const campaign_progress& p) {
            last = p;
            progress.update(p, progress_report::clock::now());
        },
        &stop);
    // stopped stays empty for a campaign that ran to its end; the closing line, the reports and
    // the exit status all go by that. When there is a signal, it is the reason given, even if the
    // store refused too.
    if (end.signal != 0)
        notes.stopped = stopped_by(end.signal);
    else if (end.sink_refused)
        notes.stopped = "stopped because " + store.error();
    // The closing line says how many runs the reports hold, so the count is the store's and not
    // the pool's.
    last.done = store.stored();
    progress.finish(last, notes.stopped, progress_report::clock::now());

    const std::string written = reports.write(out, store.runs(), notes);
    if (!written.empty())
        return failure(err, written);
    // Asked after the reports, which are what takes the runs out of the store.
    if (!store.read_error().empty())
        return failure(err, store.read_error());
    // A campaign cut short is a bench error even when each finished run was as expected; its runs
    // decide the status only if it came to its end.
    if (!notes.stopped.empty())
        return EXIT_BENCH_ERROR;
    return campaign_exit_status(store.runs());
}
