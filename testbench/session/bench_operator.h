#pragma once
// The operator at the slave's console: looks at the screen and moves the
// card's switches. Automatic and scripted operators decide only from the
// screen and the virtual time, so a run repeats exactly; the interactive one
// takes the user's keys from the live view.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/console_model.h"
#include "testbench/session/session_observer.h"

struct timed_move {
    sim::vtime at;          // when the hand moves the switch; never before now + lookahead()
    switch_move move;
};

class bench_operator {
public:
    virtual ~bench_operator() = default;
    // The soonest the operator can act after what it saw: the bench's lookahead.
    virtual sim::vtime lookahead() const = 0;
    // Called by the session each time it has brought the slave's screen up to
    // virtual time now (in increasing now); returns the moves decided.
    virtual std::vector<timed_move> look(const sim::console_model& slave_screen, sim::vtime now) = 0;
    // For the message of a run that ran into its bound at end: the step the
    // operator was still waiting to take, with its text and what it waited
    // for; empty when it waited for nothing of its own (an operator who
    // follows the slave's instructions waits only for the slave).
    virtual std::string waiting(sim::vtime /*end*/) const { return ""; }
};
