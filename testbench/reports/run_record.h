#pragma once
// What a run of a scenario leaves behind: what ran (the scenario, its faults,
// seed and operator, the bench and its command line), each station's console
// as the terminal model shows it and as the stream came (stamped with
// virtual time), the trace, and how the run ended. The session fills it and
// the command line adds what only it knows; the reports (summary, JSON,
// JUnit, recording, trace file) and the live view read it.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/console_model.h"
#include "sim/trace.h"
#include "testbench/reports/trace_log.h"

// A block of console bytes as the station's stdio wrote it out, at the
// virtual instant it was written.
struct console_chunk {
    sim::vtime at;
    std::string bytes;
};

struct station_record {
    std::string name;                   // "slave", "master", ...
    sim::console_model screen;               // the console now
    std::vector<console_chunk> console; // everything it wrote, in order
    bool halted = false;                // reached the halt after its closing banner
    std::string last_activity;          // what it last did, for error messages
};

enum class run_end : std::uint8_t {
    slave_halted,   // the normal end: the slave stopped under its banner
    virtual_bound,  // the run exceeded its bound in virtual time
    station_failed, // a station crashed, exited or stopped advancing
    interrupted,    // the user stopped it (Ctrl-C, q)
    wall_timeout,   // it went on past the --timeout in wall seconds
};
inline constexpr std::size_t RUN_END_COUNT = static_cast<std::size_t>(run_end::wall_timeout) + 1; // after the last

// The bench's version, as every report names it.
inline constexpr const char* BENCH_VERSION = "0.12.0";

// One fault of the run: where it came from, its text as given there, and
// its canonical form with the station it is on ("slave:irq.dead").
struct fault_given {
    std::string from;      // "--fault" or "scenario"
    std::string given;     // the text as given: "irq.dead", "master:network.lose_frame:kind=poll"
    std::string canonical; // "slave:irq.dead", "master:network.lose_frame:kind=poll,index=0,..."
};

// What ran: the reports say it, so that a report can be told from another
// and the run repeated.
struct run_setup {
    std::string description;              // the scenario's
    std::vector<fault_given> faults;      // every fault on the bench, the scenario's first
    std::uint64_t seed = 0;
    std::string op;                       // "automatic", "scripted FILE", "interactive", "none"
    std::string version = BENCH_VERSION;
    std::vector<std::string> command_line; // the arguments as given, the program first; empty when not known
};

struct run_record {
    std::string scenario;
    run_setup setup;
    std::vector<station_record> stations; // [0] slave, [1] master, then any others
    trace_log trace;                      // sorted by (at, source, seq)
    sim::vtime duration = 0;                   // virtual time at the end, after the stations settled
    sim::vtime slave_halted_at = sim::VT_NEVER; // the slave's halt, when it came within the run
    run_end end = run_end::slave_halted;
    std::string error;                    // for station_failed / virtual_bound: a clear message
};
