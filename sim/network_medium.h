#pragma once
// The card network: the cards of this process, each on its own machine's
// scheduler or several on one, and, when the network goes on beyond this
// process (the bench's other stations), its far side. A frame that a card
// sends is whole timing::frame_time(count) later at every other card, here
// and there; each card keeps what is addressed to it.
//
// Who calls what:
//   a card here sends   -> carry: every other card here at the arrival, on
//                          its own scheduler; then far_network::send with
//                          the same arrival instant
//   the far side brings -> arrive, called at the frame's arrival instant:
//                          every card here hears it at once
//
// Arrivals are keyed by the sender's scheduler source and a fresh sequence
// number from it, one per card here in the order the cards were put on; the
// far side takes its own after them. So two frames due at one instant arrive
// in the order they were sent, whatever scheduler each receiver runs on.
//
// A station that is absent is simply not put on; one that is switched off is
// on and its card, powered down, answers nothing. A bare card (a station with
// no program, answering polls only) can be added at an address; it lives as
// long as the medium.
//
// Not modelled: collisions and the medium's own arbitration (the latency
// stands for waiting one's turn); cables between stations (every card on the
// network hears every frame).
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

// The network beyond this process. The medium hands it every frame that a
// card here sends, with the instant the frame is whole at the far cards;
// frames from there come back through network_medium::arrive.
class far_network {
public:
    virtual ~far_network() = default;
    virtual void send(const net_frame& frame, vtime arrival) = 0;
};

class network_medium {
public:
    // far: the rest of the network, nullptr when it ends at this process.
    explicit network_medium(far_network* far = nullptr) : beyond(far) {}
    network_medium(const network_medium&) = delete;
    network_medium& operator=(const network_medium&) = delete;
    ~network_medium(); // takes every card off: the cards must outlive the medium

    // Puts the card on the network; false when it is already on or the
    // network has NET_MAX_STATIONS cards here.
    bool attach(card& c, scheduler& s);
    // Takes it off: it sends into nothing and hears nothing from now on
    // (frames already on their way to it still arrive).
    void detach(card& c);
    bool attached(const card& c) const;
    // Cards on the network here, bare ones included.
    std::size_t stations() const { return ports.size(); }

    // A bare card set to address, on the network; seed as card_config's.
    // nullptr when the network is full.
    card* add_bare_station(scheduler& s, tracer& trace, std::uint8_t address, std::uint64_t seed = 1);

    // Puts a station on the network as its faults say: an absent one not at
    // all, and nothing that it brings; a present one with the bare cards it
    // brings along (seeded with seed), after it. False when something did not
    // fit (the network is full).
    bool place(card& c, scheduler& s, tracer& trace, const medium_faults& faults, std::uint64_t seed = 1);

    // A frame from the far side, now at its arrival instant: every card here
    // hears it, in the order they were put on.
    void arrive(const net_frame& frame);

    // Frames that cards here have sent so far.
    std::uint64_t frames() const { return carried; }

private:
    struct port final : net_wire {
        network_medium* medium;
        card* station;
        scheduler* clock;
        void send(const net_frame& frame) override { medium->carry(*this, frame); }
    };
    void carry(const port& from, const net_frame& frame);

    far_network* beyond;
    std::vector<std::unique_ptr<port>> ports; // stable addresses: the cards hold them
    std::vector<std::unique_ptr<card>> bare;
    std::uint64_t carried = 0;
};

} // namespace sim
