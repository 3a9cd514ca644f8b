#pragma once
// A station as the bench holds it through a run: its place in the scenario
// and on the backplane, its process, its console stream, what it has said on
// standard error, and how it stopped (halted, crashed, or found another
// participant breaking a rule) as its ring told.
//
// Set-up comes before any station runs: the bench writes every station's slot
// from the scenario (name, program, machine type, switches, power, seed, its
// own faults, and at the two ends of the serial cable the peer and the
// cable's faults) and marks the stations switched off, and only then starts
// the programs, so that a station that attaches finds its peer's slot filled
// in too. A station switched off is never started: its slot says off and its
// clock stands at VT_NEVER, so it holds nobody back and its card answers
// nothing, like no card at all.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "backplane/backplane.h"
#include "backplane/bp_complaint.h"
#include "sim/clock.h"
#include "testbench/scenario/scenario.h"
#include "testbench/session/console_stream.h"
#include "testbench/session/station_process.h"

struct bench_station {
    station_config config;
    std::uint32_t number = 0; // participant on the backplane: 1 the slave, 2 the master, ...
    bool started = false;
    // The process that runs it, which may run the other stations too (station_host).
    std::shared_ptr<station_process> process;
    station_terminal* terminal = nullptr; // its console's terminal, in that process
    console_stream console;
    bool halted = false;
    sim::vtime halt_at = 0;
    bool crashed = false;
    sim::vtime crash_at = 0;
    std::string crash_reason; // as it gave it, fit to show
    std::string last_note;    // as it gave it, fit to show
    std::uint64_t console_announced = 0; // the last marker's total
    // It found another participant breaking a rule (its complaint record).
    bool complained = false;
    std::uint32_t complaint_about = 0;
    std::string complaint; // what that one did, fit to show
    bp_cited_record complaint_cites; // the record of that one's it cites, if any
};

// In scenario order. A deque, because a station holds its process, which does not move.
using bench_stations = std::deque<bench_station>;

// Writes into c the slot configuration of the scenario's station `index`:
// its settings, its own faults and, at the two ends of the serial cable, the
// peer and every cable fault, whoever it was given for, in their typed form
// (faults/fault_slot.h). "" when it fits, else why not.
std::string write_station_config(bp_station_config& c, const scenario& sc, std::size_t index);

// Marks st off on the backplane when it is switched off; before any station starts.
void mark_switched_off(const bench_station& st, backplane& bp);

// Starts the stations' programs, found in dir, on the backplane, except
// those switched off. When dir holds station_host and the module of every
// program (slave_station.so, ...), and one_process_each is false, one
// station_host runs them all; otherwise each station runs in a process of
// its own. "" when done, else why not.
std::string start_stations(bench_stations& stations, backplane& bp, const std::string& dir, bool one_process_each);

// Reads every started station's terminal into its console stream, and its
// standard error, without waiting. True when some station's terminal has closed.
bool read_station_output(bench_stations& stations);

// The processor time, user and system, that st's process has used so far, in
// seconds, as the kernel counts it for the child the bench started; negative
// when there is none to read (not started, or reaped). A process that runs
// several stations counts for all of them.
double processor_seconds(const bench_station& st);

// What st last did as its slot keeps it: "port_in 0x0122 -> 0x80", "nothing yet".
std::string last_access_text(const backplane& bp, const bench_station& st);
