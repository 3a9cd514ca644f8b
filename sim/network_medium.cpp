/*
 * Carries frames between the cards put on one network. A card's send goes through its port to
 * carry, which schedules a reception on every other card's own scheduler, then hands the frame to
 * the far side if there is one. Frames from there enter through arrive and are delivered at once.
 * Cards hold plain pointers to their ports, so a card is disconnected before its port goes.
 */
#include "sim/network_medium.h"

#include <algorithm>

#include "sim/timing.h"

namespace sim {

network_medium::~network_medium() {
    for (auto& p : ports)
        p->station->connect(nullptr);
}

bool network_medium::attached(const card& c) const {
    return std::any_of(ports.begin(), ports.end(), [&c](const auto& p) { return p->station == &c; });
}

bool network_medium::attach(card& c, scheduler& s) {
    if (attached(c) || ports.size() >= NET_MAX_STATIONS)
        return false;
    auto p = std::make_unique<port>();
    p->medium = this;
    p->station = &c;
    p->clock = &s;
    c.connect(p.get());
    ports.push_back(std::move(p));
    return true;
}

void network_medium::detach(card& c) {
    auto it = std::find_if(ports.begin(), ports.end(), [&c](const auto& p) { return p->station == &c; });
    if (it == ports.end())
        return;
    c.connect(nullptr);
    ports.erase(it);
}

card* network_medium::add_bare_station(scheduler& s, tracer& trace, std::uint8_t address, std::uint64_t seed) {
    // A full network is refused before a card is built, so the attach below finds room.
    if (ports.size() >= NET_MAX_STATIONS)
        return nullptr;
    card_config config;
    config.switches_down = address;
    config.seed = seed;
    bare.push_back(std::make_unique<card>(s, trace, config));
    attach(*bare.back(), s);
    return bare.back().get();
}

bool network_medium::place(card& c, scheduler& s, tracer& trace, const medium_faults& faults, std::uint64_t seed) {
    if (faults.absent)
        return true;
    bool fitted = attach(c, s);
    // The add stands left of &&, so each extra station is still tried after an earlier failure.
    for (std::uint8_t address : faults.extra_stations)
        fitted = add_bare_station(s, trace, address, seed) != nullptr && fitted;
    return fitted;
}

void network_medium::arrive(const net_frame& frame) {
    for (const auto& p : ports)
        p->station->net_receive(frame);
}

void network_medium::carry(const port& from, const net_frame& frame) {
    ++carried;
    const vtime arrival = from.clock->now() + timing::frame_time(frame.count);
    for (const auto& p : ports) {
        if (p.get() == &from)
            continue;
        card* to = p->station;
        // The event holds the card and a copy of the frame, not the port, which a detach may
        // destroy meanwhile; the card must still exist at the arrival.
        p->clock->at_remote(arrival, from.clock->source(), from.clock->next_seq(),
                            [to, frame] { to->net_receive(frame); });
    }
    if (beyond != nullptr)
        beyond->send(frame, arrival);
}

} // namespace sim
