/*
 * Turns a station's sends into records on the backplane's rings, and the records on its inbound
 * rings into events on its scheduler. Inbound, a wait in block_past runs drain, which goes through
 * the listed senders and lets take_from check each record and schedule it; the on_ handlers run
 * later, at the arrival instant. Outbound, frames, link characters and reports to the bench all
 * leave through post. A broken rule found on either path ends in complain, which does not return
 * to its caller once it has a breach to tell. After a wait, the caller hands its horizon to
 * waited, which acts on a breach or a stop.
 */
#include "backplane/backplane_station.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "backplane/horizon_rule.h"
#include "backplane/le_bytes.h"
#include "sim/timing.h"

using namespace sim;

backplane_station::backplane_station(backplane& b, std::uint32_t station, sim::scheduler& clock)
    : bp(b), self(station), sched(clock) {
    // Until share_process says otherwise no station counts as hosted here, so drain reads the ring
    // of each other participant that runs.
    const bool none[BACKPLANE_MAX_PARTICIPANTS] = {};
    list_senders(none);
}

// Packs the senders into the front of the array, starting at participant 0. Who is off is judged
// at this call only; the list stands until the next one.
void backplane_station::list_senders(const bool* hosted) {
    sender_count = 0;
    for (std::uint32_t from = 0; from <= bp.stations(); ++from)
        if (from != self && !hosted[from] && !bp.is_off(from))
            senders[sender_count++] = from;
}

void backplane_station::share_process(const bool* hosted) {
    list_senders(hosted);
    bp.share_process(hosted);
}

vtime backplane_station::block_past(vtime t) {
    // The callback's false means that taking messages does not by itself end the wait: that is
    // left to the horizon, a stop or a breach.
    return bp.wait_past(t, [this] {
        drain();
        return false;
    });
}

vtime backplane_station::block_past(vtime t, const std::function<void()>& take) {
    return bp.wait_past(t, [&take] {
        take();
        return false;
    });
}

// The breach comes first, since a stopped run may also hold one that the bench has not been told
// of. A stop counts only where the horizon fell short: with t = 500, h = 500 ends the run here,
// while h = 501 lets the station go on to t.
void backplane_station::waited(vtime t, vtime h) {
    if (bp.breach() != nullptr)
        complain();
    if (h <= t && bp.stopped()) {
        if (on_stop)
            on_stop();
        // Reached also when on_stop returns. _Exit runs no destructors and no atexit handlers.
        std::_Exit(0);
    }
}

void backplane_station::drain() {
    for (std::uint32_t i = 0; i < sender_count; ++i) {
        const std::uint32_t from = senders[i];
        // What a sender puts on the ring it puts there before its clock passes
        // the instant it sends at, and it arrives no sooner than its clock
        // plus its lookahead and its promise: with both as at the last drain,
        // anything new lies at or beyond the horizon they give. Take it all
        // the same: the bench holds its clock while its ring here is full.
        const vtime c = bp.seen_clock(from);
        const vtime p = bp.seen_promise(from);
        // A ring with bytes still on it is read even while clock and promise stand. drained_once
        // forces the first read, when a sender still at 0 would match the arrays' initial zeros.
        if (drained_once[from] && c == drained_clock[from] && p == drained_promise[from] && bp.pending(from) == 0)
            continue;
        drained_once[from] = true;
        // Keeps the values read before the ring is emptied. If the sender moves on during
        // take_from, the next drain sees a difference and reads again.
        drained_clock[from] = c;
        drained_promise[from] = p;
        take_from(from);
    }
}

void backplane_station::hold_to_medium(std::uint32_t from, const medium_allowance& allowance) {
    if (from == BENCH || from == self || from > bp.stations())
        return;
    // A second call for the same sender starts its rules afresh.
    medium[from] = medium_rules(allowance);
    held[from] = true;
}

// With this station at clock 100, lookahead 20 and promise 150, its own reach is 150; a bench at
// 90 with lookahead 50 gives 140, and 140 is returned.
vtime backplane_station::senders_reach(bool fresh) {
    const vtime mine = gate_reach({bp.published_clock(), bp.lookahead(self), promised()});
    const vtime bench = vt_add(fresh ? bp.clock(BENCH) : bp.seen_clock(BENCH), bp.lookahead(BENCH));
    return std::min(mine, bench);
}

bool backplane_station::allowed(std::uint32_t from, const bp_message& head, const std::uint8_t* payload,
                                std::uint16_t count) {
    if (!held[from])
        return true;
    medium_rules& rules = medium[from];
    auto judge = [&](vtime reach) {
        return head.kind == bp_kind::frame ? rules.take_frame(head.at, count, reach)
                                           : rules.take_character(head.at, reach);
    };
    // Tries the bench's clock as last seen, and reads it anew only when that refuses the record.
    std::string wrong = judge(senders_reach(false));
    // The sender may have read a later clock of the bench than this station
    // last did; read after its record, the bench's clock is at least that.
    if (!wrong.empty())
        wrong = judge(senders_reach(true));
    if (wrong.empty())
        return true;
    // Must be tested before report_breach, which would make breach() non-null. Only the record
    // behind the first breach is cited, along with its position on the ring.
    if (!cited.any && bp.breach() == nullptr)
        cited = bp_cited_record{true, bp.taken(from), head, bp_payload_sum(payload, head.size)};
    bp.report_breach(from, wrong);
    return false;
}

// Records are read one after another into the shared buffer, while their events run later, so each
// event captures its own copy of what it needs. The handlers are looked up when the event runs,
// not when it is scheduled.
void backplane_station::take_from(std::uint32_t from) {
    // Its own word of what it does, for the bench to tell should it stick here.
    bp.own_status().taking_from.store(from + 1, std::memory_order_relaxed);
    {
        bp.drain(from, buffer, [this, from](const bp_message& head, const std::uint8_t* payload) {
            switch (head.kind) {
            case bp_kind::frame: {
                net_frame frame{};
                if (!net_frame_unpack(payload, head.size, frame)) {
                    bp.report_breach(from, "sent a frame of " + std::to_string(head.size) +
                                               " bytes that says it carries another count of data bytes");
                    break;
                }
                if (!allowed(from, head, payload, frame.count))
                    break;
                sched.at_remote(head.at, head.source, head.seq, [this, frame] {
                    if (on_frame)
                        on_frame(frame);
                });
                break;
            }
            // A link character has no data count, hence the 0; the rules judge it by its instant
            // alone.
            case bp_kind::link_char: {
                if (!allowed(from, head, payload, 0))
                    break;
                std::uint8_t ch = payload[0];
                sched.at_remote(head.at, head.source, head.seq, [this, ch] {
                    if (on_link_char)
                        on_link_char(ch);
                });
                break;
            }
            case bp_kind::switch_move: {
                // Byte 0 is the switch's number, and any nonzero byte 1 means down. Moves are not
                // held to a medium.
                int number = payload[0];
                bool down = payload[1] != 0;
                sched.at_remote(head.at, head.source, head.seq, [this, number, down] {
                    if (on_switch_move)
                        on_switch_move(number, down);
                });
                break;
            }
            default:
                break; // the backplane lets nothing else through towards a station
            }
        });
    }
    // Participants are stored as their number plus one, which leaves 0 free to mean that no ring
    // is being read.
    bp.own_status().taking_from.store(0, std::memory_order_relaxed);
}

void backplane_station::complain() {
    if (complained)
        return;
    const bp_breach* b = bp.breach();
    if (b == nullptr)
        return;
    // Set before the post below: a send that fails there would otherwise call complain again,
    // without end.
    complained = true;
    bp_complaint c;
    c.about = b->who;
    // The first breach may be another participant's than the cited record, which would then be
    // evidence against the wrong one.
    if (cited.any && cited.head.source == b->who)
        c.cited = cited;
    c.what = b->what;
    std::uint8_t payload[BP_COMPLAINT_HEAD_BYTES + BP_REASON_BYTES];
    // The complaint goes out before the crashed state is stored with release order, so a reader
    // that acquires that state can find the record already on the ring.
    post(BENCH, bp_kind::complaint, sched.now(), report_seq++, payload, bp_complaint_pack(c, payload));
    bp.own_status().state.store(station_state::crashed, std::memory_order_release);
    bp.publish_final(sched.now());
    if (on_broken)
        on_broken();
    // Also catches an on_broken that returns. pause comes back after a handled signal, hence the
    // loop.
    for (;;)
        pause(); // the bench ends the run
}

// Only a failed send that comes with a breach leads to a complaint.
void backplane_station::post(std::uint32_t to, bp_kind kind, vtime at, std::uint64_t seq, const void* payload,
                             std::size_t size) {
    bp_message head{kind, static_cast<std::uint16_t>(size), self, at, seq};
    if (!bp.send(to, head, payload) && !complained && bp.breach() != nullptr)
        complain();
}

void backplane_station::send_frame(const net_frame& frame, vtime arrival) {
    // Nothing may land in a receiver's past: the promise holds.
    vtime earliest = std::max(sched.now() + bp.lookahead(self), promised());
    // At now = 100 with lookahead 20 and promise 150, an arrival of 130 is moved to 150.
    if (arrival < earliest)
        arrival = earliest;
    std::uint8_t packed[FRAME_HEAD_BYTES + net_frame::MAX_DATA];
    std::size_t size = net_frame_pack(frame, packed);
    // One number serves all copies, so each receiver orders the frame by the same key.
    std::uint64_t seq = sched.next_seq();
    for (std::uint32_t to = 1; to <= bp.stations(); ++to)
        if (to != self && !bp.is_off(to))
            post(to, bp_kind::frame, arrival, seq, packed, size);
}

void backplane_station::send_link_char(std::uint32_t to, std::uint8_t ch, vtime arrival) {
    vtime earliest = std::max(sched.now() + bp.lookahead(self), promised());
    if (arrival < earliest)
        arrival = earliest;
    // Checked before next_seq, so a character with nowhere to go uses up no number.
    if (to == 0 || to == self || to > bp.stations())
        return;
    post(to, bp_kind::link_char, arrival, sched.next_seq(), &ch, 1);
}

void backplane_station::console_written(std::uint64_t total) {
    std::uint8_t bytes[8];
    le64_put(bytes, total);
    // Reports count in report_seq, apart from the scheduler's numbers, so reporting more or less
    // does not shift the keys of frames and characters.
    post(BENCH, bp_kind::console, sched.now(), report_seq++, bytes, sizeof bytes);
}

void backplane_station::trace(const trace_event& e) {
    std::uint8_t packed[TRACE_EVENT_BYTES];
    trace_event_pack(e, packed);
    post(BENCH, bp_kind::trace, e.at, report_seq++, packed, sizeof packed);
}

void backplane_station::note(std::string_view text) {
    // A longer text is cut, not split over several records.
    std::size_t size = text.size() > BP_MAX_PAYLOAD ? BP_MAX_PAYLOAD : text.size();
    post(BENCH, bp_kind::note, sched.now(), report_seq++, text.data(), size);
}

void backplane_station::halted() {
    // The record must be on the ring before the clock moves, since a clock that has passed an
    // instant tells the others that nothing sent before it is still to come.
    post(BENCH, bp_kind::halt, sched.now(), report_seq++, nullptr, 0);
    bp.own_status().state.store(station_state::halted, std::memory_order_release);
    bp.publish_final(VT_NEVER);
}

void backplane_station::crashed(std::string_view reason) {
    // At most BP_REASON_BYTES - 1 bytes are sent, without a terminator.
    std::size_t n = reason.size() < BP_REASON_BYTES - 1 ? reason.size() : BP_REASON_BYTES - 1;
    post(BENCH, bp_kind::crash, sched.now(), report_seq++, reason.data(), n);
    bp.own_status().state.store(station_state::crashed, std::memory_order_release);
    bp.publish_final(VT_NEVER);
}
