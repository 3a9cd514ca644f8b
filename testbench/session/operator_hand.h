#pragma once
// The operator's eyes and hand at the slave's console. The operator looks at
// the slave's screen at the instants the session brings it to (once an
// instant, in increasing virtual time) and answers with switch moves; the
// user at the live view asks for moves too. The hand carries each move to the
// slave's card over the backplane, never into its past: a move lands no
// earlier than the instant asked for, and an operator's move no earlier than
// the instant it looked plus the bench's lookahead, so that even a move it
// asked too soon lands where it always does. Every move goes into the trace
// as the bench's own record. The hand also knows the switches as it has left
// them up to a tick, for the live view.
#include <cstdint>
#include <vector>

#include "backplane/backplane.h"
#include "sim/clock.h"
#include "sim/console_model.h"
#include "testbench/reports/run_record.h"
#include "testbench/session/bench_operator.h"
#include "testbench/session/bench_station.h"

class operator_hand {
public:
    // The moves go to slave (when it was started) and into trace.
    operator_hand(bench_operator& op, backplane& bp, const bench_station& slave, sim::vtime lookahead,
                  std::vector<trace_record>& trace);

    // The operator looks at the slave's screen as it stands at now.
    void look(const sim::console_model& slave_screen, sim::vtime now);
    // Carries m to the card, at earliest when m asks for sooner; a move of a
    // switch the card does not have is dropped.
    void move(const timed_move& m, sim::vtime earliest);
    // The switches (bit k-1 set: switch k down) with every move up to tick made.
    std::uint8_t panel_at(sim::vtime tick);

private:
    bench_operator& op;
    backplane& bp;
    const bench_station& slave;
    sim::vtime lookahead;
    std::vector<trace_record>& trace;
    std::uint64_t seq = 0;         // of the bench's trace records and messages
    std::uint8_t panel;            // up to the last tick asked for
    std::vector<timed_move> moving; // sent, not yet reached by a tick
    bool looked = false;
    sim::vtime last_look = 0;
};
