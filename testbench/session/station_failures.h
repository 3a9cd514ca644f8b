#pragma once
// How a station fails a run, and how the bench tells it. A station fails when
// it breaks a rule of the backplane (the bench found it, or another station
// did and complained), when its machine crashes (its ring says why), when its
// process ends (it exited, or something killed it), or when it stops
// advancing: its clock does not move while the bench waits for it. Each
// message names the station and says where it stood: "the master was killed
// by signal 9 (Killed) at 1.230000 s of virtual time; it last did: port_in
// 0x0122 -> 0x80; it said: ...". What a station wrote is shown fit to show,
// never raw.
//
// Only the wall clock can tell a station that is stuck (stopped, spinning
// outside its clock) from one that is slow on a loaded host, so the stall
// detector counts wall time: a stall is the slowest clock on the backplane
// standing still for longer than the allowance. Rounds in which the bench's
// own pace held it back do not count: then nobody waited for the stations.
#include <chrono>
#include <string>

#include "backplane/backplane.h"
#include "sim/clock.h"
#include "testbench/session/bench_station.h"

class stall_detector {
public:
    using wall_clock = std::chrono::steady_clock;

    stall_detector(double allowance_seconds, wall_clock::time_point start)
        : allowance(allowance_seconds), last_move(start) {}

    // One look a round: the slowest station's clock, whether the pace held
    // the bench back this round, and the wall time now. True once it stalled.
    bool stalled(sim::vtime slowest, bool paced, wall_clock::time_point now);

private:
    double allowance;
    sim::vtime last_slowest = 0;
    wall_clock::time_point last_move;
};

// "the <station> <what>; it last did: ...[; it said: <its first line on standard error>]"
std::string station_failure(const bench_station& st, const backplane& bp, const std::string& what);

// The station that broke a rule of the backplane, told as its failure: the
// first breach the bench found, else the first complaint of a station (which
// names another), else a clock at VT_NEVER without a halt or crash before it,
// else a console holding more bytes than it announced. "" when none did.
// Only after the rings were drained, with the clocks as read before it.
std::string broken_station(const bench_stations& stations, const backplane& bp);

// The most console bytes a station may have written beyond its markers.
inline constexpr std::size_t UNANNOUNCED_CONSOLE_LIMIT = 4u << 20;

// The first started station that crashed, else the first whose process has
// ended, told as its failure; "" while every one runs. Of the stations one
// process ran, when it ended from within (an exit, a fault signal), the one
// its host said it was loading or running is named; after a kill from
// outside, the first.
std::string failed_station(bench_stations& stations, const backplane& bp);

// The first started station whose clock stands at `at`, told as stopped
// advancing there; "" when there is none. A station that stands because it
// waits for room on a ring that is full names that ring's reader instead.
std::string stalled_station(const bench_stations& stations, const backplane& bp, sim::vtime at);
