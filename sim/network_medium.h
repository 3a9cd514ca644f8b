#pragma once
// The card network inside one process: up to NET_MAX_STATIONS cards, each
// on its own machine's scheduler or several on one. A frame that a card sends
// reaches every other attached card NET_FRAME_LATENCY + count x NET_BYTE_TIME
// later, on the receiver's scheduler; each card keeps what is addressed to it.
//
// A station that is absent is simply not attached; one that is switched off
// is attached and its card, powered down, answers nothing. A bare card (a
// station with no program, answering polls only) can be added at an address.
//
// Arrivals are keyed by the sender's scheduler source and a fresh sequence
// number from it, so two frames due at one instant arrive in the order they
// were sent, whatever scheduler each receiver runs on.
//
// Not modelled: collisions and the medium's own arbitration (the latency
// stands for waiting one's turn); cables between stations (every attached
// card hears every frame).
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/card/card.h"
#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/trace.h"
#include "sim/wires.h"

namespace sim {

inline constexpr std::size_t NET_MAX_STATIONS = 64;

class network_medium {
public:
    network_medium() = default;
    network_medium(const network_medium&) = delete;
    network_medium& operator=(const network_medium&) = delete;
    ~network_medium(); // takes every card off: the cards must outlive the medium

    // Puts the card on the network; false when it is already on or the
    // network has NET_MAX_STATIONS stations.
    bool attach(card& c, scheduler& s);
    // Takes it off: it sends into nothing and hears nothing from now on
    // (frames already on their way to it still arrive).
    void detach(card& c);
    bool attached(const card& c) const;
    std::size_t stations() const { return ports.size(); }

    // A bare card set to address, attached; it lives as long as the medium.
    // nullptr when the network is full.
    card* add_bare_station(scheduler& s, tracer& trace, std::uint8_t address);

    // Puts a station on the network as its faults say: not at all when it is
    // absent, and with the bare cards it brings along. False when it did not
    // fit (the network is full).
    bool place(card& c, scheduler& s, tracer& trace, const medium_faults& faults);

    // Frames carried so far.
    std::uint64_t frames() const { return carried; }

private:
    struct port final : net_wire {
        network_medium* medium;
        card* station;
        scheduler* clock;
        void send(const net_frame& frame) override { medium->carry(*this, frame); }
    };
    void carry(const port& from, const net_frame& frame);

    std::vector<std::unique_ptr<port>> ports; // stable addresses: the cards hold them
    std::vector<std::unique_ptr<card>> bare;
    std::uint64_t carried = 0;
};

} // namespace sim
