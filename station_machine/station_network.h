#pragma once
// The card network as one station process sees it: its own card, the bare
// cards it hosts (network.extra_station), and through the backplane every
// other station. A frame a card sends reaches every other card, here and
// there, after the medium's latency (net_frame_arrival); each card keeps
// what is addressed to it.
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/card/card.h"
#include "sim/clock.h"
#include "sim/wires.h"
#include "backplane/backplane_station.h"

class station_network {
public:
    // bench: the backplane end, nullptr for a network of this process alone.
    station_network(sim::scheduler& clock, backplane_station* bench) : sched(clock), far(bench) {}
    ~station_network();
    station_network(const station_network&) = delete;
    station_network& operator=(const station_network&) = delete;

    void attach(sim::card& c);
    // A frame from another station, at its arrival instant.
    void receive(const sim::net_frame& frame);

private:
    struct port final : sim::net_wire {
        station_network* network;
        sim::card* station;
        void send(const sim::net_frame& frame) override { network->carry(*this, frame); }
    };
    void carry(const port& from, const sim::net_frame& frame);

    sim::scheduler& sched;
    backplane_station* far;
    std::vector<std::unique_ptr<port>> ports; // stable addresses: the cards hold them
};
