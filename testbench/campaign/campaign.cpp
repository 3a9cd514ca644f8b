// Observing runs, comparing them with the catalog, and running many at once.
#include "testbench/campaign/campaign.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

// The texts of compare_outcome and the JSON key master_row20 spell this number out, so they have
// to change with it.
constexpr int MASTER_MESSAGE_ROW = 20;

// How a run ended, as a person would say it.
const char* end_words(run_end e) {
    switch (e) {
    case run_end::slave_halted:
        return "the slave halting under its banner";
    case run_end::virtual_bound:
        return "running into its bound in virtual time";
    case run_end::station_failed:
        return "a station failing";
    case run_end::interrupted:
        return "being interrupted";
    }
    return "the slave halting under its banner";
}

// Inverts run_end_name by trying each listed end, so the names are kept in one place. An end
// missing from the list could be written by observed_to_json but not read back, and finish would
// then record its run as an error. e is left alone when nothing matches.
bool end_from_text(const std::string& s, run_end& e) {
    for (run_end candidate : {run_end::slave_halted, run_end::virtual_bound, run_end::station_failed, run_end::interrupted}) {
        if (s == run_end_name(candidate)) {
            e = candidate;
            return true;
        }
    }
    return false;
}

// Works as end_from_text does, over verdict_text; a new verdict has to join this list too.
bool verdict_from_text(const std::string& s, verdict& v) {
    for (verdict candidate : {verdict::passed, verdict::failed, verdict::not_done, verdict::testing}) {
        if (s == verdict_text(candidate)) {
            v = candidate;
            return true;
        }
    }
    return false;
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// i is an index into BOARD_ROWS; the number printed is the row stored there, not i.
std::string row_name(std::size_t i) {
    return "row " + std::to_string(BOARD_ROWS[i].row) + " " + in_quotes(std::string(BOARD_ROWS[i].label));
}

// The outcome keeps the screens of these two stations only. For another name the null makes
// compare_outcome take the line as empty.
const std::vector<std::string>* screen_of(const observed_outcome& o, const std::string& station) {
    if (station == "slave")
        return &o.slave_screen;
    if (station == "master")
        return &o.master_screen;
    return nullptr;
}

// The first row showing v, or -1.
int first_row(const std::array<verdict, BOARD_ROW_COUNT>& rows, verdict v) {
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        if (rows[i] == v)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- observing ---------------------------------------------------------------

observed_outcome observe(const run_record& record) {
    // Having a record means that the bench ran, whatever came of it, so ran is set without a look
    // at how the run ended. A missing slave or master leaves its screen empty and is no failure
    // here.
    observed_outcome o;
    o.ran = true;
    o.end = record.end;
    const board_reading board = final_board(record);
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        o.rows[i] = board.rows[i].result;
        o.cells[i] = board.rows[i].cell;
    }
    o.message = board.message_line;
    if (const station_record* slave = find_station(record, "slave"))
        o.slave_screen = screen_lines(slave->screen);
    if (const station_record* master = find_station(record, "master")) {
        o.master_screen = screen_lines(master->screen);
        o.master_row20 = screen_row_trimmed(master->screen, MASTER_MESSAGE_ROW);
    }
    o.error = bench_error_of(record);
    o.duration = record.duration;
    return o;
}

// Looks first at how the run ended, then at its rows. After a halt one failed row is enough for
// caught, even beside rows not done, while passes needs every row passed; all passed but one not
// done gives no kind. A run stopped at its virtual bound is a hang only if a row still says
// testing. escapes is never returned, because it depends on the expectation, which
// coverage_by_class looks at.
std::optional<outcome_kind> observed_kind(const observed_outcome& o) {
    if (!o.ran)
        return std::nullopt;
    if (o.end == run_end::slave_halted) {
        if (first_row(o.rows, verdict::failed) >= 0)
            return outcome_kind::caught;
        if (std::all_of(o.rows.begin(), o.rows.end(), [](verdict v) { return v == verdict::passed; }))
            return outcome_kind::passes;
        return std::nullopt;
    }
    if (o.end == run_end::virtual_bound && first_row(o.rows, verdict::testing) >= 0)
        return outcome_kind::hangs;
    return std::nullopt;
}

std::string observed_summary(const observed_outcome& o) {
    const std::optional<outcome_kind> kind = observed_kind(o);
    if (!kind) {
        // The slave halted but the rows fit no kind, so the first row not done is named. Failing
        // that, the recorded error is used, and the phrase for the end only when there is no error
        // text.
        if (o.ran && o.end == run_end::slave_halted) {
            const int i = first_row(o.rows, verdict::not_done);
            if (i >= 0)
                return "halted with " + std::string(BOARD_ROWS[static_cast<std::size_t>(i)].label) + " not done";
        }
        return "bench error: " + (o.error.empty() ? std::string("the run ended by ") + end_words(o.end) : o.error);
    }
    switch (*kind) {
    case outcome_kind::caught:
        // observed_kind gives caught only when first_row finds a failed row, so the index cannot
        // be -1 and the cast holds. The next case rests on a testing row in the same way.
        return "caught by " + std::string(BOARD_ROWS[static_cast<std::size_t>(first_row(o.rows, verdict::failed))].label);
    case outcome_kind::hangs:
        return "hangs in " + std::string(BOARD_ROWS[static_cast<std::size_t>(first_row(o.rows, verdict::testing))].label);
    case outcome_kind::passes:
    case outcome_kind::escapes:
        return "passes";
    }
    return "passes";
}

// Returns one line for each difference; an empty list means that the outcome is as expected. The
// checks go on after a difference, so a wrong end and the wrong rows are listed together. Only an
// outcome that never ran returns early, since its rows were never read from a board.
std::vector<std::string> compare_outcome(const expected_outcome& e, const observed_outcome& o) {
    std::vector<std::string> d;
    if (!o.ran) {
        d.push_back("the bench could not run it: " + o.error);
        return d;
    }
    // Only an expected hang should reach the bound; caught, passes and escapes are all expected to
    // halt.
    const run_end expected_end = e.kind == outcome_kind::hangs ? run_end::virtual_bound : run_end::slave_halted;
    if (o.end != expected_end) {
        std::string line = std::string("expected the run to end by ") + end_words(expected_end) + ", it ended by " + end_words(o.end);
        if (!o.error.empty())
            line += ": " + o.error;
        d.push_back(line);
    }
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        if (e.rows[i] == o.rows[i])
            continue;
        d.push_back(row_name(i) + ": expected " + verdict_text(e.rows[i]) + ", came " + verdict_text(o.rows[i]) + " (cell " +
                    in_quotes(o.cells[i]) + ")");
    }
    if (e.message != o.message)
        d.push_back("message line: expected " + in_quotes(e.message) + ", came " + in_quotes(o.message));
    // Compared only when the expectation asks for it; expected_json leaves the field out by the
    // same flag.
    if (e.master_row20_matters && e.master_row20 != o.master_row20)
        d.push_back("master row 20: expected " + in_quotes(e.master_row20) + ", came " + in_quotes(o.master_row20));
    for (const cell_expectation& c : e.cells) {
        const int i = board_index(c.row);
        // A row for which board_index gives a negative number reads as an empty cell, so it
        // differs from every expectation but an empty one.
        const std::string came = i >= 0 ? o.cells[static_cast<std::size_t>(i)] : std::string();
        if (came != c.text)
            d.push_back("row " + std::to_string(c.row) + " status cell: expected " + in_quotes(c.text) + ", came " + in_quotes(came));
    }
    for (const line_expectation& l : e.lines) {
        const std::vector<std::string>* screen = screen_of(o, l.station);
        std::string came;
        // Rows count from 1 and the lines of the screen from 0, so row 20 is element 19. A row
        // outside the screen leaves came empty.
        if (screen != nullptr && l.row >= 1 && static_cast<std::size_t>(l.row) <= screen->size())
            came = (*screen)[static_cast<std::size_t>(l.row - 1)];
        if (came != l.text)
            d.push_back(l.station + " row " + std::to_string(l.row) + ": expected " + in_quotes(l.text) + ", came " + in_quotes(came));
    }
    return d;
}

// ---- the pipe's text -----------------------------------------------------------

std::string observed_to_json(const observed_outcome& o) {
    // This is what a forked run hands to its parent. observed_from_json requires every key written
    // here, so the two have to change together. wall_seconds is left out because the parent
    // measures it in finish.
    nlohmann::json j;
    j["ran"] = o.ran;
    j["end"] = run_end_name(o.end);
    nlohmann::json rows = nlohmann::json::array();
    nlohmann::json cells = nlohmann::json::array();
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        rows.push_back(verdict_text(o.rows[i]));
        cells.push_back(o.cells[i]);
    }
    j["rows"] = rows;
    j["cells"] = cells;
    j["message"] = o.message;
    j["master_row20"] = o.master_row20;
    j["slave_screen"] = o.slave_screen;
    j["master_screen"] = o.master_screen;
    j["error"] = o.error;
    // The division drops what is below a microsecond, so the duration the parent reads back is a
    // whole multiple of VT_US.
    j["virtual_time_us"] = o.duration / VT_US;
    // With replace, bytes that are not valid UTF-8 become U+FFFD, where dump would otherwise
    // throw. run_child calls this outside its try block, so such a throw would not be turned into
    // an outcome.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool observed_from_json(const std::string& text, observed_outcome& o) {
    // The last argument makes a syntax error give a discarded value instead of an exception. The
    // empty text of a run that wrote nothing ends up here too.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return false;
    try {
        // Filled apart from o, so a text that fails half way leaves the caller's outcome as it
        // was. A missing key or a wrong type throws from at or get and ends in the catch below; an
        // unknown name or a wrong number of rows returns false directly.
        observed_outcome r;
        r.ran = j.at("ran").get<bool>();
        if (!end_from_text(j.at("end").get<std::string>(), r.end))
            return false;
        const auto& rows = j.at("rows");
        const auto& cells = j.at("cells");
        if (rows.size() != BOARD_ROW_COUNT || cells.size() != BOARD_ROW_COUNT)
            return false;
        for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
            if (!verdict_from_text(rows[i].get<std::string>(), r.rows[i]))
                return false;
            r.cells[i] = cells[i].get<std::string>();
        }
        r.message = j.at("message").get<std::string>();
        r.master_row20 = j.at("master_row20").get<std::string>();
        r.slave_screen = j.at("slave_screen").get<std::vector<std::string>>();
        r.master_screen = j.at("master_screen").get<std::vector<std::string>>();
        r.error = j.at("error").get<std::string>();
        r.duration = j.at("virtual_time_us").get<vtime>() * VT_US;
        o = std::move(r);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// ---- items and runners -----------------------------------------------------------

std::vector<campaign_item> catalog_items() {
    std::vector<campaign_item> items;
    for (const catalog_entry& e : fault_catalog_entries())
        items.push_back({e.name, e.fault_class, fault_text_of(e.scenario_text), catalog_scenario(e), e.expect});
    return items;
}

scenario_runner session_runner(std::string station_dir) {
    // The lambda owns its copy of the directory because the runner is used after this call has
    // returned. The operator is made anew for each scenario.
    return [dir = std::move(station_dir)](const scenario& s) {
        std::unique_ptr<bench_operator> op = make_operator(s.op);
        session_options options;
        options.speed = 0;
        options.station_dir = dir;
        return observe(run_session(s, *op, nullptr, options));
    };
}

// ---- running in parallel -------------------------------------------------------

namespace {

// A forked run that the parent still waits for. fd is the read end of its pipe, said gathers its
// text until end of file, and index is its place in both items and results. A run that never got a
// process is passed to finish with pid and fd at -1.
struct live_run {
    pid_t pid;
    int fd;
    std::size_t index;
    std::string said;
    std::chrono::steady_clock::time_point started;
};

// write may take only part of the text, so at moves on by what it took: of 10000 bytes, a first
// write of 4096 leaves 5904 for the next turn. A false return makes run_child exit with status 3.
bool write_all(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// In the forked process: run, say what came, and leave without running any
// of the parent's exit handlers or flushing its buffers a second time.
[[noreturn]] void run_child(const campaign_item& item, const scenario_runner& runner, int fd) {
    observed_outcome o;
    // A runner that throws still yields an outcome: the message travels in error and the process
    // exits with 0, so the parent can report the exception's words and not just an exit status.
    // Let out, the exception would unwind into this process's copy of run_campaign.
    try {
        o = runner(item.run);
    } catch (const std::exception& e) {
        o = observed_outcome{};
        o.error = std::string("the run threw: ") + e.what();
    } catch (...) {
        o = observed_outcome{};
        o.error = "the run threw";
    }
    const bool said = write_all(fd, observed_to_json(o));
    ::close(fd);
    ::_exit(said ? 0 : 3);
}

// Used for a status other than a clean exit. The text must not be empty, because finish takes an
// empty why to mean that the process ended well.
std::string death_of(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return "the run's process was killed by signal " + std::to_string(sig) + (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status))
        return "the run's process ended with exit status " + std::to_string(WEXITSTATUS(status)) + " and no observation";
    return "the run's process ended without an observation";
}

} // namespace

std::vector<campaign_result> run_campaign(const std::vector<campaign_item>& items, int jobs, const scenario_runner& runner,
                                          const progress_sink& progress) {
    // A result is laid out for each item beforehand and later filled through its index, so the
    // results keep the order of items however the runs finish.
    std::vector<campaign_result> results;
    results.reserve(items.size());
    for (const campaign_item& item : items)
        results.push_back({item, {}, {}});

    // A job count of zero or less still gives one slot; with none, the loop below would start
    // nothing and never end.
    const std::size_t slots = static_cast<std::size_t>(std::max(jobs, 1));
    std::vector<live_run> running;
    std::size_t next = 0;
    // left counts the items not yet taken, running those taken but not settled, and done those
    // settled. Each step moves an item from one count to the next before progress is told.
    campaign_progress state;
    state.left = items.size();
    auto tell = [&] {
        if (progress)
            progress(state);
    };
    tell();

    // Settles one run, whether it ended, died or never started: takes the outcome it sent or
    // records why there is none, compares, and moves the counters. A why that is not empty wins
    // over text already received, so what a killed run managed to write is not used.
    auto finish = [&](live_run& r, const std::string& why) {
        campaign_result& result = results[r.index];
        observed_outcome o;
        if (why.empty() && observed_from_json(r.said, o)) {
            result.observed = std::move(o);
        } else {
            result.observed = observed_outcome{};
            result.observed.error = why.empty() ? "the run's process said nothing the campaign could read" : why;
        }
        // Set after the assignments above, which replace the whole outcome and would wipe it. It
        // is real time, counted from just before the pipe was made.
        result.observed.wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
        // compare_outcome also deals with a run that did not run. Without an expectation, that is
        // the one thing that counts as a difference.
        if (result.item.expect)
            result.differences = compare_outcome(*result.item.expect, result.observed);
        else if (!result.observed.ran)
            result.differences = {"the bench could not run it: " + result.observed.error};
        ++state.done;
        --state.running;
        if (!result.matches())
            ++state.mismatches;
        tell();
    };

    std::fflush(nullptr); // nothing buffered may be written twice
    while (next < items.size() || !running.empty()) {
        while (running.size() < slots && next < items.size()) {
            int pipe_fds[2];
            // The item counts as running before it has a pipe or a process, so that both failure
            // paths below can go through finish, which takes one off running.
            const std::size_t index = next++;
            --state.left;
            ++state.running;
            live_run r{-1, -1, index, {}, std::chrono::steady_clock::now()};
            // Close-on-exec keeps the pipe out of any program the run executes. Such a program
            // holding the write end would keep the parent from seeing end of file after the run
            // itself had ended.
            if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
                finish(r, std::string("no pipe for the run: ") + std::strerror(errno));
                continue;
            }
            const pid_t pid = ::fork();
            if (pid < 0) {
                ::close(pipe_fds[0]);
                ::close(pipe_fds[1]);
                finish(r, std::string("no process for the run: ") + std::strerror(errno));
                continue;
            }
            if (pid == 0) {
                // A run does not outlive its campaign.
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                // The death signal is sent only if the parent dies after the prctl call. A child
                // already handed to process 1 by then would never get it, so it leaves here.
                if (::getppid() == 1)
                    ::_exit(4);
                ::close(pipe_fds[0]);
                // fork also copied the read ends of the other runs. Kept open, they would leave
                // those pipes with a reader even after the parent had gone.
                for (const live_run& other : running)
                    ::close(other.fd);
                // Does not return, so the child never goes on with the parent's loop.
                run_child(items[index], runner, pipe_fds[1]);
            }
            ::close(pipe_fds[1]);
            // The parent has closed its copy of the write end, so read can report end of file once
            // the child's side is closed. Later children do not inherit that end either.
            r.pid = pid;
            r.fd = pipe_fds[0];
            running.push_back(std::move(r));
            tell();
        }
        // The loop above leaves running empty only when the items are used up and the last
        // launches failed. poll with no descriptors and no time limit would then wait for ever.
        if (running.empty())
            continue;

        // Built anew each turn in the order of running, so that fds[i] and running[i] belong to
        // the same run.
        std::vector<pollfd> fds;
        for (const live_run& r : running)
            fds.push_back({r.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Goes from last to first because a settled run is erased from running. With runs 0, 1 and
        // 2, erasing 1 moves 2 into its place, which this loop has already passed, and fds[0]
        // still matches running[0].
        for (std::size_t i = fds.size(); i-- > 0;) {
            // Any event will do, not only POLLIN: poll reports POLLHUP unasked when the write end
            // is closed, and the read below then returns 0.
            if (fds[i].revents == 0)
                continue;
            live_run& r = running[i];
            char buffer[8192];
            const ssize_t n = ::read(r.fd, buffer, sizeof buffer);
            // A long outcome comes in over several turns. Reading it while the run is still alive
            // matters, as a child blocks in write when its pipe is full.
            if (n > 0) {
                r.said.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ::close(r.fd);
            // End of file says only that the pipe is closed. The wait collects the exit status,
            // which decides whether the text counts, and leaves no zombie behind; a signal that
            // interrupts it starts it again.
            int status = 0;
            while (::waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
            }
            const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            finish(r, clean ? std::string() : death_of(status));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return results;
}

// A bench error outranks a mismatch wherever it stands in the list, so it returns at once while a
// mismatch is only remembered. Reaching the virtual bound is not a bench error, since a hang may
// be what was expected; where it was not, compare_outcome has left a difference.
int campaign_exit_status(const std::vector<campaign_result>& results) {
    bool mismatch = false;
    for (const campaign_result& r : results) {
        if (!r.observed.ran || r.observed.end == run_end::station_failed || r.observed.end == run_end::interrupted)
            return EXIT_BENCH_ERROR;
        if (!r.differences.empty())
            mismatch = true;
    }
    return mismatch ? EXIT_CHECK_FAILED : EXIT_ALL_PASSED;
}

// ---- the coverage matrix -------------------------------------------------------

std::vector<class_coverage> coverage_by_class(const std::vector<campaign_result>& results) {
    // Classes come in the order in which they first appear. Each result adds one to faults and one
    // to just one of caught, hangs, passed, escaped and bench_errors, which print_matrix relies
    // on. mismatches cuts across these: a caught run is a mismatch too if the wrong row caught it.
    std::vector<class_coverage> classes;
    for (const campaign_result& r : results) {
        auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const class_coverage& c) { return c.fault_class == r.item.fault_class; });
        if (it == classes.end()) {
            classes.push_back({});
            classes.back().fault_class = r.item.fault_class;
            it = classes.end() - 1;
        }
        class_coverage& c = *it;
        ++c.faults;
        if (!r.differences.empty() || !r.observed.ran)
            ++c.mismatches;
        const std::optional<outcome_kind> kind = observed_kind(r.observed);
        // This takes in more than runs that could not start: a halt with no failed row but one not
        // done, or an interrupted run, is counted here as well.
        if (!kind) {
            ++c.bench_errors;
            continue;
        }
        switch (*kind) {
        case outcome_kind::caught: {
            ++c.caught;
            // A run with several failed rows is credited to the first alone, so the counts in
            // caught_by add up to caught.
            const std::string label(BOARD_ROWS[static_cast<std::size_t>(first_row(r.observed.rows, verdict::failed))].label);
            auto by = std::find_if(c.caught_by.begin(), c.caught_by.end(), [&](const auto& p) { return p.first == label; });
            if (by == c.caught_by.end())
                c.caught_by.emplace_back(label, 1);
            else
                ++by->second;
            break;
        }
        case outcome_kind::hangs:
            ++c.hangs;
            break;
        case outcome_kind::passes:
        case outcome_kind::escapes:
            // The expectation parts the two: all rows passed counts as passed only if the item
            // expected passes. With any other expectation, or with none, it counts as escaped.
            if (r.item.expect && r.item.expect->kind == outcome_kind::passes)
                ++c.passed;
            else
                ++c.escaped;
            break;
        }
    }
    for (class_coverage& c : classes) {
        // Orders by place on the board, not by count or name. The labels were taken from
        // BOARD_ROWS, so both searches find theirs.
        std::sort(c.caught_by.begin(), c.caught_by.end(), [](const auto& a, const auto& b) {
            int ia = 0, ib = 0;
            for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
                if (BOARD_ROWS[i].label == a.first)
                    ia = static_cast<int>(i);
                if (BOARD_ROWS[i].label == b.first)
                    ib = static_cast<int>(i);
            }
            return ia < ib;
        });
    }
    return classes;
}

namespace {

std::string expected_text(const campaign_result& r) {
    return r.item.expect ? expected_summary(*r.item.expect) : std::string("(observed only)");
}

// A run that did not run is an ERROR even without an expectation; one that ran without an
// expectation has nothing to match and shows a dash.
std::string match_text(const campaign_result& r) {
    if (!r.observed.ran)
        return "ERROR";
    if (!r.item.expect)
        return "-";
    return r.differences.empty() ? "yes" : "NO";
}

// A text wider than its column is kept whole, so a large count shifts the rest of its line but
// loses no digits.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string percent(std::size_t part, std::size_t whole) {
    if (whole == 0)
        return "-";
    // Adding half of whole rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67, where
    // plain division gives 66.
    return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

void put(std::FILE* out, const std::string& s) { std::fwrite(s.data(), 1, s.size(), out); }

} // namespace

void print_matrix(std::FILE* out, const std::vector<campaign_result>& results) {
    // The widths need a pass of their own before anything is printed. Each starts from its
    // heading, so a column is never narrower than its title.
    std::size_t w_name = std::string("scenario").size(), w_fault = std::string("fault").size();
    std::size_t w_expected = std::string("expected").size(), w_observed = std::string("observed").size();
    for (const campaign_result& r : results) {
        w_name = std::max(w_name, r.item.name.size());
        w_fault = std::max(w_fault, r.item.fault.size());
        w_expected = std::max(w_expected, expected_text(r).size());
        w_observed = std::max(w_observed, observed_summary(r.observed).size());
    }
    put(out, "Coverage matrix: " + std::to_string(results.size()) + " scenarios\n\n");
    put(out, padded("scenario", w_name) + "  " + padded("fault", w_fault) + "  " + padded("expected", w_expected) + "  " +
                 padded("observed", w_observed) + "  match\n");
    for (const campaign_result& r : results)
        put(out, padded(r.item.name, w_name) + "  " + padded(r.item.fault, w_fault) + "  " + padded(expected_text(r), w_expected) +
                     "  " + padded(observed_summary(r.observed), w_observed) + "  " + match_text(r) + "\n");

    // Each result goes into just one of these four, tested in the order below. unexpected holds
    // the runs that had no expectation, not those that came out wrong.
    std::size_t mismatches = 0, errors = 0, matched = 0, unexpected = 0;
    for (const campaign_result& r : results) {
        if (!r.observed.ran)
            ++errors;
        else if (!r.differences.empty())
            ++mismatches;
        else if (r.item.expect)
            ++matched;
        else
            ++unexpected;
    }
    if (mismatches + errors > 0) {
        put(out, "\nMismatches:\n");
        for (const campaign_result& r : results) {
            if (r.differences.empty() && r.observed.ran)
                continue;
            put(out, "  " + r.item.name + " (" + r.item.fault + "):\n");
            for (const std::string& d : r.differences)
                put(out, "      " + d + "\n");
        }
    }

    put(out, "\nCoverage per fault class (caught: a row failed; hangs: the run waits for ever in a row; escaped: a fault "
             "and every row passed):\n\n");
    const std::vector<class_coverage> classes = coverage_by_class(results);
    std::size_t w_class = std::string("class").size();
    for (const class_coverage& c : classes)
        w_class = std::max(w_class, c.fault_class.size());
    put(out, padded("class", w_class) + "  runs  caught        hangs  escaped  passes  caught by\n");
    for (const class_coverage& c : classes) {
        // What is left is caught, hangs and escaped together, the base of the percentage. Of 10
        // runs with 2 passed and 1 bench error, 7 remain, and 5 caught print as "5 (71%)". With
        // none left, percent gives a dash.
        const std::size_t faulty = c.faults - c.passed - c.bench_errors;
        std::string by;
        for (const auto& [label, count] : c.caught_by)
            by += (by.empty() ? "" : ", ") + label + " " + std::to_string(count);
        put(out, padded(c.fault_class, w_class) + "  " + padded(std::to_string(c.faults), 4) + "  " +
                     padded(std::to_string(c.caught) + " (" + percent(c.caught, faulty) + ")", 12) + "  " +
                     padded(std::to_string(c.hangs), 5) + "  " + padded(std::to_string(c.escaped), 7) + "  " +
                     padded(std::to_string(c.passed), 6) + "  " + (by.empty() ? "-" : by) + "\n");
    }
    put(out, "\n" + std::to_string(results.size()) + " scenarios: " + std::to_string(matched) + " as expected, " +
                 std::to_string(mismatches) + " not as expected, " + std::to_string(errors) + " not run" +
                 (unexpected > 0 ? ", " + std::to_string(unexpected) + " observed only" : std::string()) + "\n");
}

namespace {

nlohmann::json expected_json(const expected_outcome& e) {
    nlohmann::json j;
    j["kind"] = outcome_kind_text(e.kind);
    j["summary"] = expected_summary(e);
    nlohmann::json rows = nlohmann::json::object();
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        rows[std::string(BOARD_ROWS[i].label)] = verdict_text(e.rows[i]);
    j["rows"] = rows;
    j["message_line"] = e.message;
    if (e.master_row20_matters)
        j["master_row20"] = e.master_row20;
    j["reason"] = e.reason;
    return j;
}

nlohmann::json observed_json(const observed_outcome& o) {
    nlohmann::json j;
    j["summary"] = observed_summary(o);
    const std::optional<outcome_kind> kind = observed_kind(o);
    // The kind comes from the run alone, so a fault that escaped reads as passes here; the escaped
    // count of its class shows it.
    j["kind"] = kind ? outcome_kind_text(*kind) : "bench error";
    nlohmann::json rows = nlohmann::json::object();
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        rows[std::string(BOARD_ROWS[i].label)] = verdict_text(o.rows[i]);
    j["rows"] = rows;
    j["message_line"] = o.message;
    j["master_row20"] = o.master_row20;
    j["end"] = run_end_name(o.end);
    j["virtual_time_us"] = o.duration / VT_US;
    j["error"] = o.error;
    return j;
}

} // namespace

std::string matrix_json(const std::vector<campaign_result>& results) {
    nlohmann::json j;
    nlohmann::json runs = nlohmann::json::array();
    for (const campaign_result& r : results) {
        nlohmann::json run;
        run["scenario"] = r.item.name;
        run["class"] = r.item.fault_class;
        run["fault"] = r.item.fault;
        run["expected"] = r.item.expect ? expected_json(*r.item.expect) : nlohmann::json(nullptr);
        run["observed"] = observed_json(r.observed);
        // Null, not false, marks a run that had no expectation, so a reader can tell "not
        // compared" from "did not match".
        run["match"] = r.item.expect ? nlohmann::json(r.matches()) : nlohmann::json(nullptr);
        run["differences"] = r.differences;
        runs.push_back(run);
    }
    j["runs"] = runs;
    nlohmann::json classes = nlohmann::json::array();
    for (const class_coverage& c : coverage_by_class(results)) {
        // A nlohmann::json object keeps its keys sorted, so the board order of caught_by does not
        // carry over to this output.
        nlohmann::json by = nlohmann::json::object();
        for (const auto& [label, count] : c.caught_by)
            by[label] = count;
        // The library turns a list made up of pairs that begin with a string into an object, so
        // each class becomes one object in the array.
        classes.push_back({{"class", c.fault_class},
                           {"runs", c.faults},
                           {"caught", c.caught},
                           {"hangs", c.hangs},
                           {"escaped", c.escaped},
                           {"passes", c.passed},
                           {"mismatches", c.mismatches},
                           {"bench_errors", c.bench_errors},
                           {"caught_by", by}});
    }
    j["classes"] = classes;
    j["exit_status"] = campaign_exit_status(results);
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
