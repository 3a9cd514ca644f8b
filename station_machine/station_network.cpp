/*
 * Each attached card gets a port of its own, and a frame sent through one goes to the other local
 * cards at a single arrival instant, and to the far end when there is one.
 */
#include "station_machine/station_network.h"

using namespace sim;

station_network::~station_network() {
    for (auto& p : ports)
        p->station->connect(nullptr);
}

void station_network::attach(card& c) {
    auto p = std::make_unique<port>();
    p->network = this;
    p->station = &c;
    c.connect(p.get());
    ports.push_back(std::move(p));
}

void station_network::receive(const net_frame& frame) {
    for (auto& p : ports)
        p->station->net_receive(frame);
}

void station_network::carry(const port& from, const net_frame& frame) {
    const vtime arrival = net_frame_arrival(frame, sched.now());
    for (auto& p : ports) {
        if (p.get() == &from)
            continue;
        // The event runs after carry has returned, so it holds a copy of the frame.
        card* to = p->station;
        sched.at_remote(arrival, sched.source(), sched.next_seq(), [to, frame] { to->net_receive(frame); });
    }
    if (far != nullptr)
        far->send_frame(frame, arrival);
}
