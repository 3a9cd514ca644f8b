#include "backplane/station_gate.h"

#include <algorithm>

#include "sim/timing.h"

using namespace sim;

vtime station_gate::own_soonest() const {
    const vtime host = own_card != nullptr ? own_card->soonest_host_send() : timing::HOST_REACTION;
    // A station that waits does so inside a step of its host that ends at
    // the instant it waits for: the host acts at that instant or later.
    return std::min(sched.next_event(), vt_add(std::max(sched.now(), waiting_for), host));
}

station_alone::station_alone(backplane_station& port) : station_gate(port) { known_horizon = end.horizon_now(); }

vtime station_alone::promise() const {
    // The rule for a set of one (gate_decide with n = 1).
    return gate_promise(own_soonest(), known_horizon, lookahead, end.promised());
}

void station_alone::wait_past(scheduler&, vtime t) {
    waiting_for = t;
    end.publish(promise());
    known_horizon = end.block_past(t);
    waiting_for = 0;
    end.waited(t, known_horizon);
}
