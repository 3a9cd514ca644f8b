/*
 * Publishes a lone station's promise as its clock moves, and again before it blocks for a new
 * horizon.
 */
#include "backplane/station_gate.h"

#include <algorithm>

#include "sim/timing.h"

using namespace sim;

station_alone::station_alone(backplane_station& port) : station_gate(port) { known_horizon = end.horizon_now(); }

void station_alone::publish_now() {
    publish_due = vt_add(sched.now(), publish_step);
    end.publish(promise());
}

void station_alone::wait_past(scheduler&, vtime t) {
    // Set before promise(), which reads it through own_soonest().
    waiting_for = t;
    end.publish(promise());
    known_horizon = end.block_past(t);
    waiting_for = 0;
    end.waited(t, known_horizon);
}
