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
// outside its clock or with its clock nearly still) from one that is slow on
// a loaded host, so the stall detector counts wall time: a stall is the
// slowest clock on the backplane moving less than STALL_LEAST_ADVANCE in
// longer than the allowance. A station busy at a crawl holds the run as
// surely as one that stands. Rounds in which the bench's own pace held it
// back do not count: then nobody waited for the stations.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backplane/backplane.h"
#include "sim/clock.h"
#include "testbench/session/bench_station.h"

// Far less than any station moves in a second of wall time, on any host.
inline constexpr sim::vtime STALL_LEAST_ADVANCE = 1 * sim::VT_MS;

// A station whose process was on the processor for more than this share of a
// stalled stretch's wall time was busy, not waiting: it holds the run.
inline constexpr double BUSY_SHARE = 0.5;

// The detector reads each station's processor time when a stretch is first
// seen not to move (the first round of it that does not end it) and again
// when the stretch has stalled, so that the verdict can tell a station that
// burned the stretch from one asleep waiting. A healthy run reads it seldom:
// only where a round moves the slowest clock less than a millisecond (the
// default scenario: once).
class stall_detector {
public:
    using wall_clock = std::chrono::steady_clock;
    using processor_reader = std::function<double(const bench_station&)>;

    // Reads no processor time: burned() stays empty.
    stall_detector(double allowance_seconds, wall_clock::time_point start)
        : allowance(allowance_seconds), last_move(start) {}
    // Reads the processor time of each of stations with read (a negative
    // reading: none to read).
    stall_detector(double allowance_seconds, wall_clock::time_point start, const bench_stations& stations,
                   processor_reader read = processor_seconds)
        : allowance(allowance_seconds), last_move(start), watched(&stations), reader(std::move(read)) {}

    // One look a round: the slowest station's clock, whether the pace held
    // the bench back this round, and the wall time now. True once it stalled.
    bool stalled(sim::vtime slowest, bool paced, wall_clock::time_point now);

    // Where the slowest clock stood when the stretch that stalled began.
    sim::vtime stretch_from() const { return last_slowest; }
    double allowance_seconds() const { return allowance; }
    // Once stalled: for each station, in order, the share of the wall time
    // since the stretch was first read that its process spent on the
    // processor; negative where unknown. Empty when nothing was read.
    const std::vector<double>& burned() const { return shares; }

private:
    std::vector<double> read_all() const;

    double allowance;
    sim::vtime last_slowest = 0;
    wall_clock::time_point last_move;
    const bench_stations* watched = nullptr;
    processor_reader reader;
    bool read_this_stretch = false;
    wall_clock::time_point read_at;
    std::vector<double> read_then;
    std::vector<double> shares;
};

// "the <station> <what>; it last did: ...[; it said: <its first line on standard error>]"
std::string station_failure(const bench_station& st, const backplane& bp, const std::string& what);

// The station that broke a rule of the backplane, told as its failure: the
// first breach the bench found, else the first complaint of a station (which
// names another; when it cites a record, the accused is named only if its own
// part holds that record as cited, and otherwise both are, each with what it
// did), else a clock at VT_NEVER without a halt or crash before it,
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

// Whom a stall is told of, when the slowest clock has moved from `from` to
// `at` (less than STALL_LEAST_ADVANCE) in `wall_seconds`; "" when no started
// station stands at `at`. In a process that runs several, the station whose
// turn its host says it is holds the others: it is named, busy in its turn.
// Else each station with a process of its own that burned more than
// BUSY_SHARE of the stretch (`burned`, as stall_detector::burned() gives it)
// is named, busy, the slowest clock first, with what its part says it was
// doing. Else the first station whose clock stands at `at`; when it says it
// waits for room on a station's ring, that reader could hold it as well, and
// both are told, each with what it last did. A verdict about a station rests
// only on what that station wrote and what the bench knows (the processor
// time of the processes it started), never on its peer's word: ring heads
// and the room-wanted flag are the writer's, not the reader's.
std::string stalled_station(const bench_stations& stations, const backplane& bp, sim::vtime from, sim::vtime at,
                            double wall_seconds, const std::vector<double>& burned);
