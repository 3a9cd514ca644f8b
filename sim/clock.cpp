#include "sim/clock.h"

namespace sim {

void scheduler::at(vtime when, event_fn fn) {
    if (when < clock)
        when = clock;
    queue.push(event{when, own_source, seq++, std::move(fn)});
    queued(when);
}

void scheduler::arm(timer& t, vtime when, event_fn fn) {
    if (when < clock)
        when = clock;
    t.due = when;
    t.place = seq++;
    restore(t, std::move(fn));
}

void scheduler::restore(timer& t, event_fn fn) {
    if (!t.armed())
        return;
    if (seq <= t.place)
        seq = t.place + 1;
    // The queue keeps this arming's instant and place; an entry left behind
    // by an arming since moved or cancelled finds the timer changed and does nothing.
    const vtime when = t.due;
    queue.push(event{when, own_source, t.place, std::move(fn), &t});
    queued(when);
}

void scheduler::at_remote(vtime when, std::uint32_t source, std::uint64_t remote_seq, event_fn fn) {
    if (when < clock)
        when = clock; // cannot happen under a correct gate; never run an event in the past
    queue.push(event{when, source, remote_seq, std::move(fn)});
    queued(when);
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
        if (e.owner != nullptr) {
            if (e.owner->due != e.when || e.owner->place != e.seq)
                continue;
            e.owner->due = VT_NEVER; // disarmed as it fires: fn may arm it again
        }
        e.fn();
    }
    if (t > clock)
        clock = t;
    mark_quiet();
}

} // namespace sim
