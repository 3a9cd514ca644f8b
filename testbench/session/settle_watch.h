#pragma once
// When a run that the slave's halt has ended is over. The slave halts under
// its closing banner as soon as its last check has decided, but the other
// stations may not be done: the master can still be inside a bounded wait of
// its own, and its outcome (a message on its row 20, an answer on the link)
// comes tens of milliseconds later. So after the halt the run goes on in
// virtual time until every station is quiet, and the screens are taken then.
//
// Quiet: no station writes to its console, sends or takes a frame or a link
// character (any trace line of its own) for SETTLE_QUIET. The run ends at the
// end of the first such stretch after the halt, and at the latest
// SETTLE_BOUND after the halt, for a station that never falls silent.
//
// SETTLE_QUIET is far longer than any pause between two things a station
// does on its own: the longest is the slave's interrupt wait of eight
// delay_loop(10000), 240 ms; after the halt only the master can still be
// busy, and its longest pause is a delay_loop(6000), 18 ms, or a receive
// running out of reads, about 60 ms.
//
// The watch hears of activity in any order (the stations' rings are drained
// one after another) and computes the end from what it has heard; the end is
// final once the bench knows everything up to it, that is once its horizon
// lies past it. Nothing here reads a clock or waits.
#include <vector>

#include "sim/clock.h"

inline constexpr sim::vtime SETTLE_QUIET = 1 * sim::VT_S;
inline constexpr sim::vtime SETTLE_BOUND = 5 * sim::VT_S;

class settle_watch {
public:
    // The slave halted at `at`; later calls are ignored.
    void halted(sim::vtime at);
    bool settling() const { return has_halted; }
    sim::vtime halt_at() const { return halt; }

    // A station did something at `at`; what lies at or before the halt does not count.
    void activity(sim::vtime at);

    // The end of the run as far as the activity heard allows: the end of the
    // first quiet stretch after the halt, or the bound. Only once halted().
    sim::vtime end() const;

private:
    bool has_halted = false;
    sim::vtime halt = 0;
    std::vector<sim::vtime> after_halt; // unsorted, as heard
};
