#pragma once
// How far a station may run: the time gate of its scheduler. One interface,
// two ways: a station alone in its process (station_alone, here), and the
// stations that share a station_host, taking turns on its thread
// (station_machine/host_gate.h). Both decide by the one rule of
// horizon_rule.h, from a snapshot of the station and its peers; both publish
// through the station's end of the backplane (backplane_station.h), which
// does nothing but carry.
#include <algorithm>
#include <cstdint>

#include "backplane/backplane_station.h"
#include "backplane/horizon_rule.h"
#include "sim/card/card.h"
#include "sim/clock.h"
#include "sim/timing.h"

class station_gate : public sim::time_gate {
public:
    explicit station_gate(backplane_station& port)
        : end(port), sched(port.scheduler()), lookahead(port.lookahead()) {}

    // time_gate: the horizon as last decided.
    sim::vtime horizon() const override { return known_horizon; }

    // After every primitive: the clock published, with what the gate lets it promise.
    virtual void published() = 0;

    // After a primitive the station publishes once its clock has moved this
    // far since it last did, and in full before it waits, halts or stops:
    // a clock published a little late holds its readers back a little
    // longer, and changes nothing they do. Half a lookahead while another
    // station reads it; with the bench its only reader, which may run a
    // whole lookahead of its own behind, a quarter of the bench's.
    void only_the_bench_reads(sim::vtime bench_lookahead) { publish_step = std::max(publish_step, bench_lookahead / 4); }

    // The station's own card: how soon its host can make it send bounds the
    // promise (without one, timing::HOST_REACTION does).
    void host_sends_through(const sim::card* c) { own_card = c; }
    // How soon anything could leave the station by itself, from its pending
    // events and its host, with nothing more arriving.
    // Worked out after every primitive of a station alone: defined here.
    sim::vtime own_soonest() const {
        const sim::vtime host = own_card != nullptr ? own_card->soonest_host_send() : sim::timing::HOST_REACTION;
        // A station that waits does so inside a step of its host that ends at
        // the instant it waits for: the host acts at that instant or later.
        return std::min(sched.next_event(), vt_add(std::max(sched.now(), waiting_for), host));
    }

protected:
    backplane_station& end;
    sim::scheduler& sched;
    const sim::vtime lookahead; // the station's, which never changes
    const sim::card* own_card = nullptr;
    sim::vtime publish_step = lookahead / 2;
    sim::vtime known_horizon = 0;
    sim::vtime waiting_for = 0; // while in wait_past: the instant its scheduler waits to reach
};

// A station alone in its process: it promises with the horizon it last
// found, and waits on the backplane itself. Its peers only wait on what it
// publishes, so after a primitive it publishes only once its clock has
// moved a publishing step (a busy wait makes many primitives of that).
class station_alone final : public station_gate {
public:
    explicit station_alone(backplane_station& port);

    // The test inline, the publishing out of line: most primitives only test.
    [[gnu::always_inline]] void published() override {
        if (sched.now() >= publish_due)
            publish_now();
    }
    // The clock at which a primitive publishes next.
    sim::vtime publishes_at() const { return publish_due; }
    void wait_past(sim::scheduler& s, sim::vtime t) override;

    // What it would promise now: the rule for a set of one (gate_decide with n = 1).
    sim::vtime promise() const { return gate_promise(own_soonest(), known_horizon, lookahead, end.promised()); }

private:
    void publish_now();

    sim::vtime publish_due = 0; // the clock at which a primitive publishes again
};
