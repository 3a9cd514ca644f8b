/*
 * Carries the firmware's polls and messages onto the wire and sorts what comes back. Outgoing
 * frames all funnel through send and incoming ones through receive; both run them through pass,
 * where configured faults may lose or alter them. An armed timer is the only record that a poll,
 * an attempt or an arrival is in progress, so cancelling or restoring timers changes what the port
 * believes it is doing. Requests end in a client call, either from a matching reply or from a
 * time-out. Arrived polls and messages sit in a slot until their turnaround fires, and only then
 * are answered.
 */
#include "sim/card/network_port.h"

#include <algorithm>
#include <cstring>

#include "sim/timing.h"

namespace sim {

namespace {

bool kind_matches(frame_kind_filter filter, net_frame::kind kind) {
    switch (filter) {
    case frame_kind_filter::any: return true;
    case frame_kind_filter::poll: return kind == net_frame::kind::poll;
    case frame_kind_filter::poll_answer: return kind == net_frame::kind::poll_answer;
    case frame_kind_filter::message: return kind == net_frame::kind::message;
    case frame_kind_filter::ack: return kind == net_frame::kind::ack;
    case frame_kind_filter::nak: return kind == net_frame::kind::nak;
    }
    return false;
}

// A frame as its trace records name it: its kind, sender and address.
trace_args traced(const net_frame& f) {
    return {.frame = static_cast<std::uint8_t>(f.type), .from = f.from, .to = f.to};
}

// The fields not set here keep their initial values, so the frame carries no data; answer_message
// adds the socket id and sequence an ack needs.
net_frame short_frame(net_frame::kind kind, std::uint8_t from, std::uint8_t to) {
    net_frame f{};
    f.type = kind;
    f.from = from;
    f.to = to;
    return f;
}

// Fault probabilities are in parts per million; a value of PPM or more means the fault applies
// without a draw.
constexpr std::uint32_t PPM = 1'000'000;

} // namespace

// The faults are held by reference and fault_matches gets one counter for each, so the fault list
// must outlive the port and keep its length.
network_port::network_port(scheduler& s, tracer& trace, const card_switches& switches, const network_faults& faults,
                           std::uint64_t seed, network_port_client& to_firmware)
    : sched(s), tr(trace), panel(switches), fault(faults), client(to_firmware) {
    st.fault_matches.assign(faults.frames.size(), 0);
    st.chance = sim_random(seed);
}

// The client gets no report for what is cut off here, so the caller has to drop its own pending
// request as well. The outgoing message stays in the state, but without its timer a late ack for
// it is ignored.
void network_port::reset() {
    sched.cancel(st.poll_timeout);
    sched.cancel(st.ack_timeout);
    for (auto& a : st.arrived)
        sched.cancel(a.turnaround);
    st.attempt = 0;
    st.nak_seen = false;
}

bool network_port::idle() const {
    return !polling() && !sending() &&
           std::none_of(st.arrived.begin(), st.arrived.end(), [](const arrived_frame& a) { return a.turnaround.armed(); });
}

// A saved timer holds no callback, so each is given the same one it was armed with in poll,
// attempt_send or arm_turnaround; a change to one of those must be made here too.
void network_port::load(const network_port_state& s) {
    st = s;
    sched.restore(st.poll_timeout, [this] { client.poll_over(false); });
    sched.restore(st.ack_timeout, [this] { attempt_over(); });
    for (std::size_t i = 0; i < st.arrived.size(); ++i)
        sched.restore(st.arrived[i].turnaround, [this, i] { turn_around(i); });
}

const char* network_port::inconsistency() const {
    if (polling() && sending())
        return "a poll and a transmission at once";
    // attempt_send counts the attempt before it arms the time-out, so a waiting transmission is at
    // attempt 1 or later.
    if (st.attempt > timing::NET_TRANSMIT_ATTEMPTS || (sending() && st.attempt == 0))
        return "a transmission outside its attempts";
    if (st.outgoing.count > net_frame::MAX_DATA)
        return "a message longer than a frame carries";
    for (const auto& a : st.arrived)
        if (a.turnaround.armed() && a.frame.type != net_frame::kind::poll && a.frame.type != net_frame::kind::message)
            return "a frame other than a poll or a message waits for its turnaround";
    // pass indexes fault_matches by the fault's position, so a state saved under a different fault
    // list would not fit.
    if (st.fault_matches.size() != fault.frames.size())
        return "a frame fault without its count";
    return nullptr;
}

// Faults apply in list order, each to the frame as the earlier ones left it. A lost frame returns
// at once, so later faults neither see nor count it.
bool network_port::pass(net_frame& frame, bool incoming) {
    const auto& faults = fault.frames;
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const frame_fault& f = faults[i];
        if (f.incoming != incoming || !kind_matches(f.kind, frame.type))
            continue;
        // Matches are counted before the index test, and from 1: with index 3 the first two
        // matching frames pass untouched, the third is hit and later ones pass again. Index 0 puts
        // no limit on which match is hit.
        const std::uint32_t n = ++st.fault_matches[i];
        if (f.index != 0 && n != f.index)
            continue;
        // A certain fault takes nothing from the random stream, so adding one does not by itself
        // shift the draws of the others. With 250000, draws below 250000 apply the fault, about
        // one in four.
        if (f.probability_ppm < PPM) {
            ++st.draws;
            if (st.chance.below(PPM) >= f.probability_ppm)
                continue;
        }
        if (f.action == frame_action::lose) {
            if (tr.on(trace_device::network, trace_category::fault))
                tr.emit(trace_device::network, trace_kind::frame_lost, frame.to, frame.sequence, traced(frame));
            return false;
        }
        if (f.action == frame_action::shorten) {
            // Shortening can only reduce the count: keep 10 turns a count of 100 into 10 but
            // leaves a count of 5 alone, without a trace.
            if (f.keep < frame.count) {
                if (tr.on(trace_device::network, trace_category::fault)) {
                    trace_args a = traced(frame);
                    a.count[0] = frame.count;
                    tr.emit(trace_device::network, trace_kind::frame_cut_short, frame.to, f.keep, a);
                }
                frame.count = f.keep;
            }
            continue;
        }
        switch (f.field) {
        case frame_field::data:
            if (f.byte < frame.count)
                frame.data[f.byte] = static_cast<std::uint8_t>(frame.data[f.byte] ^ f.xor_mask);
            break;
        case frame_field::from: frame.from = static_cast<std::uint8_t>(frame.from ^ f.xor_mask); break;
        case frame_field::to: frame.to = static_cast<std::uint8_t>(frame.to ^ f.xor_mask); break;
        case frame_field::socket_id: frame.socket_id = static_cast<std::uint8_t>(frame.socket_id ^ f.xor_mask); break;
        case frame_field::source_field:
            frame.source_field = static_cast<std::uint8_t>(frame.source_field ^ f.xor_mask);
            break;
        case frame_field::sequence: frame.sequence = static_cast<std::uint8_t>(frame.sequence ^ f.xor_mask); break;
        }
        if (tr.on(trace_device::network, trace_category::fault))
            tr.emit(trace_device::network, trace_kind::frame_changed, frame.to, f.xor_mask, traced(frame));
    }
    return true;
}

// The frame is taken by value so that faults alter only this copy; a repeat of st.outgoing starts
// again from the undamaged message. Lost frames are not counted as sent, while a port without a
// wire still counts and traces them.
void network_port::send(net_frame frame) {
    if (!pass(frame, false))
        return;
    ++st.frames_sent;
    if (tr.on(trace_device::network, trace_category::frame))
        tr.emit(trace_device::network, trace_kind::frame_sent, frame.to, frame.count, traced(frame));
    if (wire != nullptr)
        wire->send(frame);
}

void network_port::poll(std::uint8_t address) {
    st.polled = address;
    const std::uint8_t own = panel.contacts();
    if (address != own && address < NET_ADDRESS_COUNT)
        send(short_frame(net_frame::kind::poll, own, address));
    // Armed even when nothing was sent, so a poll of the own address or one out of range still
    // ends with poll_over(false) after the full time-out.
    sched.arm(st.poll_timeout, sched.now() + timing::NET_POLL_TIMEOUT, [this] { client.poll_over(false); });
}

void network_port::transmit(std::uint8_t station, std::uint8_t socket_id, std::uint8_t source_field,
                            const std::uint8_t* data, std::uint16_t count) {
    net_frame& out = st.outgoing;
    out = net_frame{};
    out.type = net_frame::kind::message;
    out.to = station;
    out.socket_id = socket_id;
    out.source_field = source_field;
    out.sequence = st.next_sequence;
    out.count = std::min(count, net_frame::MAX_DATA);
    // The data is copied because repeats go out later, when the caller's bytes may have changed.
    std::memcpy(out.data.data(), data, out.count);
    // One sequence number serves all attempts of a message, which lets the receiver recognise a
    // repeat. It wraps from 255 to 0.
    st.next_sequence = static_cast<std::uint8_t>(st.next_sequence + 1);
    st.attempt = 0;
    st.nak_seen = false;
    attempt_send();
}

void network_port::attempt_send() {
    ++st.attempt;
    // Read anew for each attempt, so a switch change between attempts shows in the next repeat.
    st.outgoing.from = panel.contacts();
    if (fault.transmit_fails) {
        if (tr.on(trace_device::network, trace_category::fault))
            tr.emit(trace_device::network, trace_kind::frame_never_leaves, st.outgoing.to, st.attempt);
    } else {
        send(st.outgoing);
    }
    // The wait uses the count of the stored message, so a fault that cuts the sent copy short does
    // not shorten it. It is armed even if the frame never left, which keeps the attempts running
    // to their end.
    sched.arm(st.ack_timeout, sched.now() + timing::frame_time(st.outgoing.count) + timing::NET_ACK_TIMEOUT,
              [this] { attempt_over(); });
}

void network_port::attempt_over() {
    if (st.attempt < timing::NET_TRANSMIT_ATTEMPTS) {
        attempt_send();
        return;
    }
    client.transmission_over(st.attempt, false);
}

void network_port::receive(const net_frame& arriving) {
    const std::uint8_t own = panel.contacts();
    // Tested before the faults run, so an incoming fault that changes the address cannot make this
    // port drop the frame.
    if (arriving.to != own || arriving.from == own)
        return;
    net_frame frame = arriving;
    if (!pass(frame, true))
        return; // the faults of incoming frames see only what is addressed to this card
    ++st.frames_received;
    if (tr.on(trace_device::network, trace_category::frame))
        tr.emit(trace_device::network, trace_kind::frame_received, frame.from, frame.count, traced(frame));
    // st.outgoing outlives its transmission, so this match alone is not enough: the cases below
    // also ask sending(). An ack for an earlier attempt matches too, since the sequence is shared,
    // and is reported with the current attempt number.
    const bool from_the_other_end = frame.from == st.outgoing.to && frame.sequence == st.outgoing.sequence;
    switch (frame.type) {
    case net_frame::kind::poll:
    case net_frame::kind::message:
        arrive(frame);
        break;
    case net_frame::kind::poll_answer:
        if (polling() && frame.from == st.polled) {
            // Cancelled before the client is told, so polling() is already false during the call
            // and the time-out cannot report the same poll a second time.
            sched.cancel(st.poll_timeout);
            client.poll_over(true);
        }
        break;
    case net_frame::kind::ack:
        if (sending() && from_the_other_end) {
            sched.cancel(st.ack_timeout);
            client.transmission_over(st.attempt, true);
        }
        break;
    case net_frame::kind::nak:
        // The time-out is left armed, so a refused message is repeated no sooner than an
        // unanswered one.
        if (sending() && from_the_other_end)
            st.nak_seen = true;
        break;
    }
}

void network_port::arm_turnaround(std::size_t slot, vtime when) {
    sched.arm(st.arrived[slot].turnaround, when, [this, slot] { turn_around(slot); });
}

// Takes the first slot whose timer is not armed; the timer is what marks a slot as taken, so
// storing the frame and arming belong together.
void network_port::arrive(const net_frame& frame) {
    for (std::size_t i = 0; i < st.arrived.size(); ++i) {
        if (st.arrived[i].turnaround.armed())
            continue;
        st.arrived[i].frame = frame;
        arm_turnaround(i, sched.now() + timing::FIRMWARE_FRAME_TURNAROUND);
        return;
    }
    if (tr.on(trace_device::network, trace_category::unmodelled)) {
        trace_args a = traced(frame);
        a.count[0] = static_cast<std::uint32_t>(PORT_ARRIVALS);
        tr.emit(trace_device::network, trace_kind::frame_crowded_out, frame.from, frame.count, a);
    }
}

void network_port::turn_around(std::size_t slot) {
    // The slot is free again from now on: work on a copy.
    const net_frame frame = st.arrived[slot].frame;
    if (frame.type == net_frame::kind::poll)
        send(short_frame(net_frame::kind::poll_answer, panel.contacts(), frame.from));
    else
        answer_message(frame);
}

void network_port::answer_message(const net_frame& message) {
    net_frame reply = short_frame(net_frame::kind::ack, panel.contacts(), message.from);
    reply.socket_id = message.socket_id;
    // Echoed because the sender matches an ack or nak by address and sequence.
    reply.sequence = message.sequence;
    const message_verdict verdict = client.message_arrived(message);
    if (verdict == message_verdict::refuse)
        reply.type = net_frame::kind::nak;
    // Whether the ack survives the faults is not looked at: the message is delivered even if its
    // ack is lost. The sender then repeats it, and the client must recognise the repeat and answer
    // acknowledge instead of deliver.
    send(reply);
    if (verdict == message_verdict::deliver) {
        ++st.deliveries;
        client.deliver(message);
    }
}

} // namespace sim
