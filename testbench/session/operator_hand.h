#pragma once
// The operator's eyes and hand at the slave's console. The operator looks at
// the slave's screen at the instants the session brings it to (once an
// instant, in increasing virtual time) and answers with switch moves; the
// user at the live view asks for moves too. The hand carries each move to the
// slave's card over the backplane, never into its past: a move lands no
// earlier than the instant asked for, and an operator's move no earlier than
// the instant it looked plus the bench's lookahead, so that even a move it
// asked too soon lands where it always does.
//
// A move waits in the hand, in instant order, until it falls due: until the
// bench is about to publish a clock whose reach (clock plus lookahead) passes
// its instant. Only then does it go on the ring and into the trace, as the
// bench's own record. A ring that is full holds the bench's clock back short
// of the unsent move, so the slave takes the moves as it comes to them; a
// slave that leaves the ring full and its read position still for the stall
// time has stopped taking them, and is named. The hand also knows the
// switches as it has left them up to a tick, for the live view.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "backplane/backplane.h"
#include "sim/clock.h"
#include "sim/console_model.h"
#include "testbench/reports/run_record.h"
#include "testbench/session/bench_operator.h"
#include "testbench/session/bench_station.h"

// Moves in instant order, for the hand to take from the front: a move in 16
// bytes, and a run of one move made again and again at one instant as one of
// them, so that a script that says one thing 100,000 times waits in 16 bytes.
class hand_moves {
public:
    bool empty() const { return runs.empty(); }
    timed_move front() const;
    void pop_front();
    // After every move of its instant or sooner, so that moves of one instant
    // keep the order they were made in.
    void keep_in_order(const timed_move& m);

private:
    struct run {
        sim::vtime at;
        std::uint32_t count; // times made
        std::uint8_t move;   // switch number, 0x80 set for down
    };
    std::deque<run> runs; // in instant order
};

class operator_hand {
public:
    // The moves go to slave (when it was started) and into trace; a slave
    // that takes none of them for `patience` seconds of wall time is named.
    operator_hand(bench_operator& op, backplane& bp, const bench_station& slave, sim::vtime lookahead,
                  trace_log& trace, double patience = 10.0);

    // The operator looks at the slave's screen as it stands at now.
    void look(const sim::console_model& slave_screen, sim::vtime now);
    // Keeps m for the card, at earliest when m asks for sooner; a move of a
    // switch the card does not have is dropped.
    void move(const timed_move& m, sim::vtime earliest);
    // Sends every move that must be on the ring before the bench publishes
    // clock; returns the clock it may publish: clock, or less while the ring
    // is full.
    sim::vtime send_due(sim::vtime clock);
    // Whether the last send_due found the ring full.
    bool held() const { return holding; }
    // While held: waits a moment, yielding the processor, for the slave to
    // make room (it takes what waits on its ring while it waits on the
    // bench, and sleeps soon after); true when it made room.
    bool wait_for_room();
    // The switches (bit k-1 set: switch k down) with every move up to tick made.
    std::uint8_t panel_at(sim::vtime tick);

private:
    using wall_clock = std::chrono::steady_clock;
    bool hold(); // the ring is full: true while the slave may still be taking

    bench_operator& op;
    backplane& bp;
    const bench_station& slave;
    sim::vtime lookahead;
    trace_log& trace;
    double patience;
    std::uint64_t seq = 0;           // of the bench's trace records and messages
    std::uint8_t panel;              // up to the last tick asked for
    hand_moves unsent;
    hand_moves moving;               // not yet reached by a tick
    bool looked = false;
    sim::vtime last_look = 0;
    bool holding = false;            // the ring stood full at the last send
    std::uint64_t held_read_at = 0;  // the slave's read position then
    wall_clock::time_point held_since;
};
