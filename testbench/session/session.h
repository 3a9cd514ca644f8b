#pragma once
// A test session: one run of a scenario on the bench. The session creates the
// backplane (backplane/backplane.h), starts each station's program on its own
// pseudo-terminal, plays the bench's part in virtual time (it reads every
// console in virtual order into its terminal model, lets the operator look at
// the slave's screen and carries the operator's switch moves to the card),
// and ends once the stations have settled after the slave halted under its
// closing banner (testbench/session/settle_watch.h), when the run passes its
// bound in virtual time, when a station fails, when the user stops it, or
// when it has taken longer than its timeout in wall time.
// No station process outlives the run, on any path.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "testbench/session/bench_operator.h"
#include "testbench/reports/run_record.h"
#include "testbench/scenario/scenario.h"
#include "testbench/session/session_observer.h"

struct session_options {
    // Virtual seconds per wall second; 0: as fast as possible. Pacing changes
    // when things are shown, never what happens.
    double speed = 0;
    // Where the station programs are; empty: beside this executable.
    std::string station_dir;
    // Each station in a process of its own, even where station_host could
    // run them all in one (bench_station.h says when it does).
    bool one_process_each = false;
    // A station whose clock moves less than STALL_LEAST_ADVANCE (1 ms, station_failures.h) in this long
    // (wall time) while the bench waits for it has stopped advancing, standing
    // or busy.
    double stall_seconds = 10.0;
    // A run still going after this many wall seconds is stopped (run_end::
    // wall_timeout); 0: no limit.
    double timeout_seconds = 0;
    // What runs, as the record and its reports tell it.
    run_setup setup;
};

class session {
public:
    session(const scenario& sc, bench_operator& op, session_observer* observer, session_options options = {});
    ~session(); // stops and reaps every station still running
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    run_record run();

    // The process of station i (0 the slave) while the run goes; 0 when it has none.
    pid_t station_pid(std::size_t i) const;

private:
    struct impl;
    std::unique_ptr<impl> p;
};

// Runs sc once and returns what it left.
run_record run_session(const scenario& sc, bench_operator& op, session_observer* observer,
                       const session_options& options = {});

// The directory this executable lives in (from /proc/self/exe), "" when unknown.
std::string own_directory();
