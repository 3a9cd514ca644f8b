#pragma once
// How far a station may run: the time gate of its scheduler. One interface,
// two ways: a station alone in its process (station_alone, here), and the
// stations that share a station_host, taking turns on its thread
// (station_machine/host_gate.h). Both decide by the one rule of
// horizon_rule.h, from a snapshot of the station and its peers; both publish
// through the station's end of the backplane (backplane_station.h), which
// does nothing but carry.
#include <cstdint>

#include "backplane/backplane_station.h"
#include "backplane/horizon_rule.h"
#include "sim/card/card.h"
#include "sim/clock.h"

class station_gate : public sim::time_gate {
public:
    explicit station_gate(backplane_station& port)
        : end(port), sched(port.scheduler()), lookahead(port.lookahead()) {}

    // time_gate: the horizon as last decided.
    sim::vtime horizon() const override { return known_horizon; }

    // After every primitive: the clock published, with what the gate lets it promise.
    virtual void published() = 0;

    // The station's own card: how soon its host can make it send bounds the
    // promise (without one, timing::HOST_REACTION does).
    void host_sends_through(const sim::card* c) { own_card = c; }
    // How soon anything could leave the station by itself, from its pending
    // events and its host, with nothing more arriving.
    sim::vtime own_soonest() const;

protected:
    backplane_station& end;
    sim::scheduler& sched;
    const sim::vtime lookahead; // the station's, which never changes
    const sim::card* own_card = nullptr;
    sim::vtime known_horizon = 0;
    sim::vtime waiting_for = 0; // while in wait_past: the instant its scheduler waits to reach
};

// A station alone in its process: it promises after every primitive, with
// the horizon it last found, and waits on the backplane itself.
class station_alone final : public station_gate {
public:
    explicit station_alone(backplane_station& port);

    void published() override { end.publish(promise()); }
    void wait_past(sim::scheduler& s, sim::vtime t) override;

    // What it would promise now.
    sim::vtime promise() const;
};
