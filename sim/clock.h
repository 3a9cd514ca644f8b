#pragma once
// Virtual time: one clock and one event queue per machine. Nothing in the
// virtual hardware reads a host clock; a device acts at a virtual instant by
// putting an event on its machine's scheduler.
//
// Events run in the order of their key (when, source, seq): local events of
// one instant in the order they were scheduled, and events that came from
// another station (source = that station's number, seq = its own counter)
// in a fixed place among them, whatever the host's timing was.
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace sim {

using vtime = std::uint64_t; // nanoseconds since the machine was switched on

inline constexpr vtime VT_NS = 1;
inline constexpr vtime VT_US = 1000;
inline constexpr vtime VT_MS = 1000 * VT_US;
inline constexpr vtime VT_S = 1000 * VT_MS;
inline constexpr vtime VT_NEVER = ~vtime{0};

class scheduler;

// A device's timer, kept in the device's state struct so that a dump or a
// saved state holds it. Armed, it fires once at `due`; arming it again moves
// it, cancelling disarms it. `place` is its place among the events of its
// instant, taken when it was armed, so that a timer restored after a load
// fires where it would have fired.
struct timer {
    vtime due = VT_NEVER;     // VT_NEVER: not armed
    std::uint64_t place = 0;
    bool armed() const { return due != VT_NEVER; }
};

// Keeps a machine from running ahead of the stations that could still send
// it something. The scheduler runs events strictly before horizon(); to go
// further it calls wait_past, which returns once horizon() lies beyond t,
// having put every remote event that arrived meanwhile on the scheduler.
class time_gate {
public:
    virtual ~time_gate() = default;
    virtual vtime horizon() const = 0;
    virtual void wait_past(scheduler& s, vtime t) = 0;
};

class scheduler {
public:
    using event_fn = std::function<void()>;

    explicit scheduler(std::uint32_t source = 0) : own_source(source) {}

    vtime now() const { return clock; }
    std::uint32_t source() const { return own_source; }

    // A local event at when (an instant already past runs at the next advance).
    void at(vtime when, event_fn fn);
    // Arms t to run fn at when (an instant already past: at the next
    // advance). A timer is disarmed as it fires, so fn may arm it again.
    // The queue keeps a reference to the timer until the entry comes due,
    // cancelled or not: a timer lives as long as its scheduler, as a device
    // lives as long as the machine whose clock it runs on.
    void arm(timer& t, vtime when, event_fn fn);
    void cancel(timer& t) { t.due = VT_NEVER; }
    // After a device's state has been loaded: puts an armed t back on the
    // queue at its saved instant and place, with the handler fn.
    void restore(timer& t, event_fn fn);
    // An event that another station sent, stamped with its key. What one
    // sender can have waiting here is bounded by what its media allow, as the
    // station's end of the backplane holds it to them (backplane/medium_rules.h):
    // about the span from now to the receiver's reach plus the medium's
    // longest delay, a character a character time of it and 34 frames a card
    // a frame latency of it.
    void at_remote(vtime when, std::uint32_t source, std::uint64_t seq, event_fn fn);
    // A fresh sequence number for something this machine sends to another.
    std::uint64_t next_seq() { return seq++; }

    // Moves the clock forward by dt, running every event due by the new time
    // in key order; each runs with now() at its own instant.
    void advance(vtime dt) { run_until(clock + dt); }
    void run_until(vtime t) {
        // The common case of a machine access: nothing due, the horizon ahead.
        if (t < quiet_until) {
            if (t > clock)
                clock = t;
            return;
        }
        run_due(t);
    }
    // The clock may move up to just short of this instant with nothing to do:
    // no event falls due before it and the horizon, as last seen, lies at or beyond it.
    vtime quiet_before() const { return quiet_until; }
    // The instant of the earliest event waiting, VT_NEVER when none is.
    vtime next_event() const { return queue.empty() ? VT_NEVER : queue.top().when; }
    std::size_t pending() const { return queue.size(); }

    void set_gate(time_gate* g) {
        gate = g;
        horizon_seen = 0;
        mark_quiet();
    }

private:
    struct event {
        vtime when;
        std::uint32_t source;
        std::uint64_t seq;
        event_fn fn;
        // A timer's entry: it runs only if the timer still stands armed at
        // this instant and place (an arming since moved or cancelled it).
        timer* owner = nullptr;
    };
    struct later {
        bool operator()(const event& a, const event& b) const {
            if (a.when != b.when)
                return a.when > b.when;
            if (a.source != b.source)
                return a.source > b.source;
            return a.seq > b.seq;
        }
    };

    void run_due(vtime t);
    // quiet_until: the earliest event waiting, or the horizon as last seen
    // if sooner; the clock may move up to just short of it with nothing to do.
    void mark_quiet() {
        const vtime first = queue.empty() ? VT_NEVER : queue.top().when;
        quiet_until = gate != nullptr && horizon_seen < first ? horizon_seen : first;
    }
    void queued(vtime when) {
        if (when < quiet_until)
            quiet_until = when;
    }

    std::priority_queue<event, std::vector<event>, later> queue;
    vtime clock = 0;
    std::uint64_t seq = 0;
    std::uint32_t own_source;
    time_gate* gate = nullptr;
    vtime horizon_seen = 0;
    vtime quiet_until = VT_NEVER;
};

} // namespace sim
