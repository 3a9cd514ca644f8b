#pragma once
// The bench's clock on the backplane and how it moves (backplane/backplane.h
// says how the clocks work). The bench is participant 0, and its published
// clock promises that everything before it is done: every console shown up to
// it and the operator has looked, so a move decided from now on lands no
// earlier than the clock plus the bench's lookahead.
//
// Each round the bench reads its horizon (no station can send it anything
// earlier any more) before it drains the rings, so that it holds everything
// sent before it. It then moves its clock to the smallest of the horizon, the
// pace and just past the end of the run. When the pace holds it back it waits
// a moment on the terminals; otherwise it waits inside the backplane for the
// stations to carry its horizon a quarter of its lookahead on, and looks
// around (consoles, rings, signals) every LOOK_AROUND of wall time at least.
//
// Pacing: at speed s the run may reach only as far as s virtual seconds per
// wall second from where the pace was set. It changes when things are shown,
// never what happens; speed 0 is no pace at all.
#include <chrono>
#include <functional>

#include "backplane/backplane.h"
#include "sim/clock.h"
#include "testbench/session/bench_station.h"

class wall_pace {
public:
    explicit wall_pace(double speed = 0);
    // From now on at `speed`, from virtual time `from`.
    void set(double speed, sim::vtime from);
    // How far the wall clock lets the run go now; VT_NEVER when not paced.
    sim::vtime limit() const;

private:
    using wall_clock = std::chrono::steady_clock;
    double speed;
    wall_clock::time_point wall;
    sim::vtime from = 0;
};

class bench_sync {
public:
    bench_sync(backplane& on, sim::vtime lookahead) : bp(on), ahead(lookahead) {}

    sim::vtime clock() const { return now; }
    sim::vtime lookahead() const { return ahead; }
    sim::vtime horizon() { return bp.horizon(); }
    // The slowest station's clock, the one that holds everyone back.
    sim::vtime slowest_station(const bench_stations& stations);

    // Everything before t is done.
    void publish(sim::vtime t);

    // Waits for the stations to carry the horizon past the bench's next step
    // (never beyond end_at). news runs after every read of the clocks: it
    // reads the consoles and drains the rings, and its true ends the wait.
    void wait_for_stations(sim::vtime end_at, const std::function<bool()>& news);
    // While the pace holds the bench back: a moment on the terminals.
    static void wait_for_wall(bench_stations& stations);

private:
    backplane& bp;
    sim::vtime ahead;
    sim::vtime now = 0;
};
