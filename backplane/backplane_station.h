#pragma once
// A station's end of the backplane (backplane/backplane.h): the time gate of
// its scheduler, the far side of its card network, the wire its serial
// channel sends through, and its reports to the bench (console markers, trace
// records, notes, the halt).
//
// The station publishes its clock after every primitive (publish(): two
// release stores and one load; one store with turns), and with it its
// promise to the other stations: nothing it sends from then on arrives before
//   min(its earliest pending event, now + how soon its host can make its card
//       send (the doorbell bytes still to come and the firmware's command
//       time, at least timing::HOST_REACTION),
//       its horizon + timing::ARRIVAL_REACTION)
// plus its lookahead. Whatever it sends leaves from an event on its scheduler
// (the card's firmware, the network port's timers and turnarounds, the SIO's
// transmitter) or from a host primitive (the host runs at now or later, and
// while it waits no sooner than the instant it waits for, and starts nothing
// that leaves sooner than its card allows); an event not yet on the scheduler
// is either armed by one that is, no earlier than it, or by the host, or
// follows a message from another participant, arriving at or beyond the
// horizon, no sooner than the firmware's turnaround. What leaves arrives at
// least the lookahead later. Arrivals are still held to the promise last
// published, so that it is never broken. Its scheduler calls wait_past when
// it would reach the horizon; there the station drains its inbound rings
// (a ring whose sender's clock and promise have not moved since the last
// drain holds nothing due before the horizon) and puts each message on the
// scheduler at its arrival, keyed by (arrival, sender, sender's seq), so that
// what happens at one instant does not depend on host timing.
//
// What comes from another participant is checked by the backplane (records,
// positions, clocks) and here (a frame's own fields). A station that finds a
// rule broken tells the bench in a complaint record, naming who broke it and
// how, marks itself crashed so that nobody waits on it, and runs no further.
#include <cstdint>
#include <functional>
#include <string_view>

#include "sim/card/card.h"
#include "sim/clock.h"
#include "sim/network_medium.h"
#include "sim/timing.h"
#include "sim/trace.h"
#include "sim/wires.h"
#include "backplane/backplane.h"

class backplane_station;

// What a station promises: the soonest it could make anything leave by
// itself, or the firmware's turnaround to what may arrive at the horizon,
// plus its lookahead.
inline sim::vtime station_promise(sim::vtime soonest, sim::vtime horizon, sim::vtime lookahead) {
    return vt_add(std::min(soonest, vt_add(horizon, sim::timing::ARRIVAL_REACTION)), lookahead);
}

// Several stations of one process (station_host) take turns on its thread: a
// station short of its horizon lets another one run instead of waiting, and
// the process waits on the backplane only when none of its stations can go.
//
// The stations of one process trust one another as they trust themselves:
// what they need of each other (clocks, promises, how much each has put on
// its ring to another) they take from each other's objects, not through the
// backplane; what comes from outside the process is read and checked as ever.
class station_turns {
public:
    virtual ~station_turns() = default;
    // Returns once station's horizon lies beyond t, the run has stopped or a
    // rule was found broken; the horizon then.
    virtual sim::vtime wait_past(backplane_station& station, sim::vtime t) = 0;
};

class backplane_station final : public sim::time_gate {
public:
    backplane_station(backplane& bp, std::uint32_t station, sim::scheduler& clock);

    std::uint32_t station() const { return self; }

    // time_gate
    sim::vtime horizon() const override { return known_horizon; }
    void wait_past(sim::scheduler& s, sim::vtime t) override;

    // The clock this station has reached, and its promise: after every primitive.
    // With turns, the promise is worked out when the station hands over
    // (station_turns): only then can another station of its process read it.
    void publish() {
        if (turns != nullptr)
            bp.publish(sched.now());
        else
            bp.publish(sched.now(), promise());
    }
    // The clock as last published.
    sim::vtime published() const { return bp.published_clock(); }
    // What publish would promise now.
    sim::vtime promise() const { return promise_under(known_horizon); }
    // The same had the horizon been h.
    sim::vtime promise_under(sim::vtime h) const;
    // The promise last published.
    sim::vtime promised() const { return bp.seen_promise(self); }

    // The station's own card: how soon its host can make it send bounds the
    // promise (without one, timing::HOST_REACTION does).
    void host_sends_through(const sim::card* c) { own_card = c; }

    // Several stations in this process: their turns decide who runs while
    // this one waits. peers, indexed by participant, holds the stations of
    // this process (nullptr for every other participant); it outlives this.
    void take_turns(station_turns* t, const backplane_station* const* peers);
    // Waits on the backplane until the horizon lies beyond t (as wait_past
    // does without turns; with turns, the horizon over the participants
    // outside this process); the horizon then.
    sim::vtime block_past(sim::vtime t);
    // For the turns, while this station waits and the others of its process
    // stand still too. The soonest anything could leave it by itself, from
    // its pending events and its host, with nothing more arriving (the
    // caller has taken its arrivals, so that what was sent to it is on its
    // scheduler).
    sim::vtime own_soonest() const;
    // The horizon over the participants outside this process (with turns).
    sim::vtime horizon_outside() { return bp.horizon_outside(inside); }
    // How soon what the other stations of this process send could arrive here.
    sim::vtime peers_reach() const;
    // The horizon as the clocks stand now, nothing drained; kept as the horizon.
    sim::vtime recheck();
    // What this station has put on its ring to `to`.
    std::uint64_t sent(std::uint32_t to) const { return bp.sent(to); }
    // Its promise raised to p and its horizon known to be h (the turns
    // worked them out with the other stations of this process).
    void settle(sim::vtime p, sim::vtime h) {
        bp.raise_promise(p);
        known_horizon = h;
    }
    // Takes what was sent to it, without reading the clocks again.
    void take_arrivals() { drain(); }
    sim::vtime clock() const { return sched.now(); }
    sim::vtime lookahead() const { return bp.lookahead(self); }
    // Whether the run is over for this station's waits: stopped, or a rule broken.
    bool wait_over() const { return bp.stopped() || bp.breach() != nullptr; }

    // What arrives, called on the scheduler at the arrival instant.
    std::function<void(const sim::net_frame&)> on_frame;
    std::function<void(std::uint8_t)> on_link_char;
    std::function<void(int number, bool down)> on_switch_move;
    // The bench has ended the run while this station waited; it must not run
    // on. Without a handler the process ends.
    std::function<void()> on_stop;
    // This station has found another participant breaking a rule and told
    // the bench; it must not run on. Without a handler the process waits for
    // the bench to end it.
    std::function<void()> on_broken;

    // Going out. Each is on its receiver's ring before the clock passes now.
    // A frame goes to every other station that runs; arrival is its instant
    // at the far card.
    void send_frame(const sim::net_frame& frame, sim::vtime arrival);
    void send_link_char(std::uint32_t to, std::uint8_t ch, sim::vtime arrival);
    // Console bytes written so far, in all: the bench reads that many from the terminal.
    void console_written(std::uint64_t total);
    // A trace record, in its fixed binary form (trace_event_pack), at its instant.
    void trace(const sim::trace_event& e);
    void note(std::string_view text);
    // The end: reported to the bench, then the clock goes to VT_NEVER (this
    // station sends nothing more). The caller then idles.
    void halted();
    void crashed(std::string_view reason);

private:
    void drain();
    void take_from(std::uint32_t from);
    // After a breach was found: the complaint to the bench, then on_broken.
    void complain();
    void post(std::uint32_t to, bp_kind kind, sim::vtime at, std::uint64_t seq, const void* payload,
              std::size_t size);

    backplane& bp;
    std::uint32_t self;
    sim::scheduler& sched;
    sim::vtime known_horizon = 0;
    sim::vtime waiting_for = 0; // while in wait_past: the instant its scheduler waits to reach
    station_turns* turns = nullptr;
    const backplane_station* const* peers = nullptr;
    bool inside[BACKPLANE_MAX_PARTICIPANTS] = {}; // this station and its peers
    const sim::card* own_card = nullptr;
    std::uint64_t report_seq = 0; // orders this station's trace records among themselves
    bool complained = false;
    std::uint8_t buffer[BP_MAX_PAYLOAD];
    // Each sender's clock and promise as they stood at the last drain of its
    // ring: while they stand, nothing it sent since can arrive before the
    // horizon they give, so its ring need not be read.
    sim::vtime drained_clock[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime drained_promise[BACKPLANE_MAX_PARTICIPANTS] = {};
    bool drained_once[BACKPLANE_MAX_PARTICIPANTS] = {};
};

// The card network beyond this station's process: every frame that a card
// here sends goes to every other station, at the arrival instant the medium
// gave it; what comes from them enters through on_frame.
class backplane_far_network final : public sim::far_network {
public:
    explicit backplane_far_network(backplane_station& station) : port(station) {}
    void send(const sim::net_frame& frame, sim::vtime arrival) override { port.send_frame(frame, arrival); }

private:
    backplane_station& port;
};

// One end of the serial cable: characters go to the station at the other end.
class backplane_serial_wire final : public sim::serial_wire {
public:
    backplane_serial_wire(backplane_station& station, std::uint32_t peer) : port(station), far_end(peer) {}
    void send(std::uint8_t ch, sim::vtime arrival) override { port.send_link_char(far_end, ch, arrival); }

private:
    backplane_station& port;
    std::uint32_t far_end;
};

// A frame as it travels on a ring: its header fields, then `count` data bytes.
std::size_t net_frame_pack(const sim::net_frame& frame, std::uint8_t* out);
bool net_frame_unpack(const std::uint8_t* in, std::size_t size, sim::net_frame& frame);

// A trace record as it travels on a ring to the bench, always
// TRACE_EVENT_BYTES: device, category, kind, the byte arguments (frame, from,
// to, level, direction, feature, byte), then word, address, value and the
// four counts, little-endian. Its instant travels in the ring record's head.
inline constexpr std::size_t TRACE_EVENT_BYTES = 36;
void trace_event_pack(const sim::trace_event& e, std::uint8_t* out);
// The record of in (size bytes) at instant at; what is wrong with it when it
// is none (its size, or sim::trace_event_fault), else nullptr.
const char* trace_event_unpack(const std::uint8_t* in, std::size_t size, sim::vtime at, sim::trace_event& e);
