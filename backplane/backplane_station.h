#pragma once
// A station's end of the backplane (backplane/backplane.h): the far side of
// its card network, the wire its serial channel sends through, its reports to
// the bench (console markers, trace records, notes, the halt), and its inbound
// rings. How far the station may run is its gate's business (station_gate.h,
// on the rule of horizon_rule.h); the gate publishes through this end.
//
// Whatever the station sends leaves from an event on its scheduler (the
// card's firmware, the network port's timers and turnarounds, the SIO's
// transmitter) or from a host primitive (the host runs at now or later, and
// while it waits no sooner than the instant it waits for, and starts nothing
// that leaves sooner than its card allows); an event not yet on the scheduler
// is either armed by one that is, no earlier than it, or by the host, or
// follows a message from another participant, arriving at or beyond the
// horizon, no sooner than the firmware's turnaround. What leaves arrives at
// least the lookahead later. That is what the promise counts on. Arrivals are
// still held to the promise last published, so that it is never broken.
//
// When its gate lets it wait, the station drains its inbound rings (a ring
// whose sender's clock and promise have not moved since the last drain holds
// nothing due before the horizon) and puts each message on the scheduler at
// its arrival, keyed by (arrival, sender, sender's seq), so that what happens
// at one instant does not depend on host timing.
//
// What comes from another participant is checked by the backplane (records,
// positions, clocks) and here: a frame's own fields, and, from every station
// whose media it was told (hold_to_medium), each frame and link character
// against what those media allow (medium_rules.h), with the sender's horizon
// taken as at most the least of this station's reach and the bench's, read
// once the record is in hand. A record refused stays unread on its ring. A
// station that finds a rule broken tells the bench in a complaint record,
// naming who broke it and how, and citing the refused record where there is
// one (bp_complaint.h); it marks itself crashed so that nobody waits on it,
// and runs no further.
#include <cstdint>
#include <functional>
#include <string_view>

#include "sim/clock.h"
#include "sim/network_medium.h"
#include "sim/timing.h"
#include "sim/trace.h"
#include "sim/wires.h"
#include "backplane/backplane.h"
#include "backplane/bp_complaint.h"
#include "backplane/bp_records.h"
#include "backplane/medium_rules.h"

class backplane_station final {
public:
    backplane_station(backplane& bp, std::uint32_t station, sim::scheduler& clock);

    std::uint32_t station() const { return self; }
    sim::scheduler& scheduler() const { return sched; }
    sim::vtime lookahead() const { return bp.lookahead(self); }

    // The clock this station has reached, alone or with its promise.
    void publish_clock() { bp.publish(sched.now()); }
    void publish(sim::vtime promise) { bp.publish(sched.now(), promise); }
    // Its promise raised to p, for the stations of its process: no wake.
    void raise_promise(sim::vtime p) { bp.raise_promise(p); }
    // The clock and the promise as last published.
    sim::vtime published() const { return bp.published_clock(); }
    sim::vtime promised() const { return bp.seen_promise(self); }

    // The other stations of this process, marked by participant (station_host):
    // their clocks, promises and rings are their gate's to read, not the backplane's.
    void share_process(const bool* hosted);
    // The horizon over the participants outside this process, as the clocks stand now.
    sim::vtime horizon_now() { return bp.horizon(); }
    // Waits on the backplane until the horizon over the participants outside
    // this process lies beyond t, taking what comes while it waits (by
    // default: drain); the horizon then.
    sim::vtime block_past(sim::vtime t);
    sim::vtime block_past(sim::vtime t, const std::function<void()>& take);
    // Takes what was sent to it by participants outside this process, from
    // every ring whose sender's clock or promise moved since the last drain.
    void drain();
    // Takes everything on the ring from `from`.
    void take_from(std::uint32_t from);
    // What the media let station `from` send here: from now on each frame and
    // link character it sends is held to it. A station not told is held to none.
    void hold_to_medium(std::uint32_t from, const medium_allowance& allowance);
    // What this station has put on its ring to `to`, and taken from the ring from `from`.
    std::uint64_t sent(std::uint32_t to) const { return bp.sent(to); }
    std::uint64_t taken(std::uint32_t from) const { return bp.taken(from); }
    // Whether the run is over for this station's waits: stopped, or a rule broken.
    bool wait_over() const { return bp.stopped() || bp.breach() != nullptr; }
    // After a wait for a horizon beyond t that ended with horizon h: a
    // breach found is told to the bench; a run stopped short of t ends here.
    void waited(sim::vtime t, sim::vtime h);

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
    // After a breach was found: the complaint to the bench, then on_broken.
    void complain();
    // Whether the medium from `from` allows the record (always, when it was
    // not told); else the breach, with the record cited.
    bool allowed(std::uint32_t from, const bp_message& head, const std::uint8_t* payload, std::uint16_t count);
    // The least reach of this station and the bench: what bounds a sender's
    // horizon. With fresh, the bench's clock read again.
    sim::vtime senders_reach(bool fresh);
    void post(std::uint32_t to, bp_kind kind, sim::vtime at, std::uint64_t seq, const void* payload,
              std::size_t size);

    backplane& bp;
    std::uint32_t self;
    sim::scheduler& sched;
    std::uint64_t report_seq = 0; // orders this station's trace records among themselves
    bool complained = false;
    medium_rules medium[BACKPLANE_MAX_PARTICIPANTS];
    bool held[BACKPLANE_MAX_PARTICIPANTS] = {};
    bp_cited_record cited; // the record refused, once one was
    std::uint8_t buffer[BP_MAX_PAYLOAD];
    // Each sender's clock and promise as they stood at the last drain of its
    // ring: while they stand, nothing it sent since can arrive before the
    // horizon they give, so its ring need not be read.
    sim::vtime drained_clock[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime drained_promise[BACKPLANE_MAX_PARTICIPANTS] = {};
    bool drained_once[BACKPLANE_MAX_PARTICIPANTS] = {};
    // The senders whose rings drain reads: every other participant that runs
    // and is not a station of this process (those are their gate's to drain).
    std::uint32_t senders[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t sender_count = 0;
    void list_senders(const bool* hosted);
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

