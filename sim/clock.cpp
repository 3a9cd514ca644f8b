#include "sim/clock.h"

namespace sim {

void scheduler::at(vtime when, event_fn fn) {
    if (when < clock)
        when = clock;
    queue.push(event{when, own_source, seq++, std::move(fn)});
}

void scheduler::at_remote(vtime when, std::uint32_t source, std::uint64_t remote_seq, event_fn fn) {
    if (when < clock)
        when = clock; // cannot happen under a correct gate; never run an event in the past
    queue.push(event{when, source, remote_seq, std::move(fn)});
}

void scheduler::run_due(vtime t) {
    if (gate != nullptr && t >= horizon_seen) {
        horizon_seen = gate->horizon();
        if (t >= horizon_seen) {
            gate->wait_past(*this, t);
            horizon_seen = gate->horizon();
        }
    }
    while (!queue.empty() && queue.top().when <= t) {
        // Move the event out before running it: it may schedule others.
        event e = std::move(const_cast<event&>(queue.top()));
        queue.pop();
        if (e.when > clock)
            clock = e.when;
        e.fn();
    }
    if (t > clock)
        clock = t;
}

} // namespace sim
