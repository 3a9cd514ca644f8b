#include "sim/card/network_port.h"

#include <algorithm>
#include <cstring>

#include "sim/card/card.h"
#include "sim/card/firmware.h"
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

const char* kind_name(net_frame::kind kind) {
    switch (kind) {
    case net_frame::kind::poll: return "poll";
    case net_frame::kind::poll_answer: return "poll answer";
    case net_frame::kind::message: return "message";
    case net_frame::kind::ack: return "ack";
    case net_frame::kind::nak: return "nak";
    }
    return "unknown frame";
}

vtime frame_time(const net_frame& f) {
    return timing::NET_FRAME_LATENCY + f.count * timing::NET_BYTE_TIME;
}

net_frame short_frame(net_frame::kind kind, std::uint8_t from, std::uint8_t to) {
    net_frame f{};
    f.type = kind;
    f.from = from;
    f.to = to;
    return f;
}

} // namespace

card_network::card_network(card& owner, std::uint64_t seed)
    : c(owner), chance(seed), fault_matches(owner.faults().network.frames.size(), 0) {}

void card_network::reset() {
    st.sockets = {};
    st.polling = false;
    st.sending = false;
    st.attempt = 0;
    st.nak_seen = false;
    st.delivered_any = false;
    on_poll = nullptr;
    on_send = nullptr;
}

bool card_network::pass(net_frame& frame, bool incoming) {
    const auto& faults = c.faults().network.frames;
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const frame_fault& f = faults[i];
        if (f.incoming != incoming || !kind_matches(f.kind, frame.type))
            continue;
        const std::uint32_t n = ++fault_matches[i];
        if (f.index != 0 && n != f.index)
            continue;
        if (f.probability_ppm < 1'000'000 && chance.below(1'000'000) >= f.probability_ppm)
            continue;
        if (!f.corrupt) {
            if (c.trace().on(trace_device::network, trace_category::fault))
                c.trace().emitf(trace_device::network, trace_category::fault, frame.to, frame.sequence,
                                "%s frame lost", kind_name(frame.type));
            return false;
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
        if (c.trace().on(trace_device::network, trace_category::fault))
            c.trace().emitf(trace_device::network, trace_category::fault, frame.to, f.xor_mask,
                            "%s frame changed", kind_name(frame.type));
    }
    return true;
}

void card_network::send(net_frame frame) {
    if (!pass(frame, false))
        return;
    ++st.frames_sent;
    if (c.trace().on(trace_device::network, trace_category::frame))
        c.trace().emitf(trace_device::network, trace_category::frame, frame.to, frame.count,
                        "%s %u -> %u sent", kind_name(frame.type), frame.from, frame.to);
    if (wire != nullptr)
        wire->send(frame);
}

void card_network::poll(std::uint8_t address, poll_done done) {
    st.polling = true;
    st.polled = address;
    on_poll = std::move(done);
    const std::uint8_t own = c.station_address();
    if (address != own && address < NET_ADDRESS_COUNT)
        send(short_frame(net_frame::kind::poll, own, address));
    c.at(c.clock().now() + timing::NET_POLL_TIMEOUT, [this] {
        if (!st.polling)
            return;
        st.polling = false;
        poll_done done_fn = std::move(on_poll);
        on_poll = nullptr;
        done_fn(false);
    });
}

void card_network::transmit(std::uint8_t station, std::uint8_t socket_id, std::uint8_t source_field,
                            const std::uint8_t* data, std::uint16_t count, send_done done) {
    outgoing = net_frame{};
    outgoing.type = net_frame::kind::message;
    outgoing.to = station;
    outgoing.socket_id = socket_id;
    outgoing.source_field = source_field;
    outgoing.sequence = st.next_sequence;
    outgoing.count = std::min(count, net_frame::MAX_DATA);
    std::memcpy(outgoing.data.data(), data, outgoing.count);
    st.next_sequence = static_cast<std::uint8_t>(st.next_sequence + 1);
    st.sending = true;
    st.send_to = station;
    st.send_sequence = outgoing.sequence;
    st.attempt = 0;
    st.nak_seen = false;
    on_send = std::move(done);
    attempt_send();
}

void card_network::attempt_send() {
    ++st.attempt;
    outgoing.from = c.station_address();
    if (c.faults().network.transmit_fails) {
        if (c.trace().on(trace_device::network, trace_category::fault))
            c.trace().emit(trace_device::network, trace_category::fault, outgoing.to, st.attempt,
                           "message frame never leaves the card");
    } else {
        send(outgoing);
    }
    const std::uint8_t sequence = st.send_sequence;
    const std::uint8_t attempt = st.attempt;
    c.at(c.clock().now() + frame_time(outgoing) + timing::NET_ACK_TIMEOUT,
         [this, sequence, attempt] { attempt_over(sequence, attempt); });
}

void card_network::attempt_over(std::uint8_t sequence, std::uint8_t attempt) {
    if (!st.sending || st.send_sequence != sequence || st.attempt != attempt)
        return; // acknowledged meanwhile
    if (st.attempt < timing::NET_TRANSMIT_ATTEMPTS) {
        attempt_send();
        return;
    }
    finish_send(static_cast<std::uint8_t>(FW_RETRIES_EXCEEDED | st.attempt));
}

void card_network::finish_send(std::uint8_t status) {
    st.sending = false;
    send_done done = std::move(on_send);
    on_send = nullptr;
    if (done)
        done(status);
}

receive_socket* card_network::find(std::uint8_t id) {
    for (auto& s : st.sockets)
        if (s.open && s.id == id)
            return &s;
    return nullptr;
}

std::uint8_t card_network::open(std::uint8_t id, std::uint16_t reply, std::uint16_t data, std::uint16_t size) {
    receive_socket* s = find(id);
    if (s == nullptr) {
        for (auto& free : st.sockets) {
            if (!free.open) {
                s = &free;
                break;
            }
        }
    }
    if (s == nullptr)
        return FW_NO_FREE_SOCKET;
    *s = receive_socket{true, true, id, reply, data, size};
    // A socket opened afresh takes again a message that was delivered before.
    if (st.delivered_any && st.delivered_id == id)
        st.delivered_any = false;
    return FW_SOCKET_OPEN;
}

bool card_network::close(std::uint8_t id) {
    receive_socket* s = find(id);
    if (s == nullptr)
        return false;
    *s = receive_socket{};
    return true;
}

void card_network::receive(const net_frame& arriving) {
    if (!c.powered())
        return;
    const std::uint8_t own = c.station_address();
    if (arriving.to != own || arriving.from == own)
        return;
    net_frame frame = arriving;
    if (!pass(frame, true))
        return; // the faults of incoming frames see only what is addressed to this card
    ++st.frames_received;
    if (c.trace().on(trace_device::network, trace_category::frame))
        c.trace().emitf(trace_device::network, trace_category::frame, frame.from, frame.count,
                        "%s %u -> %u received", kind_name(frame.type), frame.from, frame.to);
    const vtime turnaround = c.clock().now() + timing::FIRMWARE_FRAME_TURNAROUND;
    switch (frame.type) {
    case net_frame::kind::poll: {
        const std::uint8_t to = frame.from;
        c.at(turnaround, [this, to] { answer_poll(to); });
        break;
    }
    case net_frame::kind::poll_answer:
        if (st.polling && frame.from == st.polled) {
            st.polling = false;
            poll_done done = std::move(on_poll);
            on_poll = nullptr;
            done(true);
        }
        break;
    case net_frame::kind::message:
        c.at(turnaround, [this, frame] { take_message(frame); });
        break;
    case net_frame::kind::ack:
        if (st.sending && frame.from == st.send_to && frame.sequence == st.send_sequence)
            finish_send(static_cast<std::uint8_t>(st.attempt - 1));
        break;
    case net_frame::kind::nak:
        if (st.sending && frame.from == st.send_to && frame.sequence == st.send_sequence)
            st.nak_seen = true;
        break;
    }
}

void card_network::answer_poll(std::uint8_t to) {
    send(short_frame(net_frame::kind::poll_answer, c.station_address(), to));
}

void card_network::take_message(const net_frame& frame) {
    net_frame reply = short_frame(net_frame::kind::ack, c.station_address(), frame.from);
    reply.socket_id = frame.socket_id;
    reply.sequence = frame.sequence;
    if (st.delivered_any && st.delivered_from == frame.from && st.delivered_sequence == frame.sequence &&
        st.delivered_id == frame.socket_id) {
        send(reply); // our ack was lost: the sender tries again
        return;
    }
    receive_socket* s = find(frame.socket_id);
    if (s == nullptr || !s->waiting) {
        reply.type = net_frame::kind::nak;
        send(reply);
        return;
    }
    const auto& never = c.faults().network.never_delivers;
    if (std::any_of(never.begin(), never.end(), [&](int id) { return id == ANY_SOCKET || id == frame.socket_id; })) {
        if (c.trace().on(trace_device::network, trace_category::fault))
            c.trace().emit(trace_device::network, trace_category::fault, frame.socket_id, frame.count,
                           "message taken, never delivered");
        send(reply);
        return;
    }
    card_buffer& memory = c.buffer();
    const std::uint16_t stored = std::min(frame.count, s->size);
    for (std::uint16_t i = 0; i < stored; ++i)
        memory.write(static_cast<std::uint16_t>(s->data + i), frame.data[i]);
    memory.write(static_cast<std::uint16_t>(s->reply + 1), frame.source_field);
    memory.write(static_cast<std::uint16_t>(s->reply + 2), static_cast<std::uint8_t>(stored >> 8));
    memory.write(static_cast<std::uint16_t>(s->reply + 3), static_cast<std::uint8_t>(stored & 0xFF));
    memory.write(s->reply, FW_MESSAGE_READY); // last: the host reads the header once it sees this
    s->waiting = false;
    st.delivered_any = true;
    st.delivered_from = frame.from;
    st.delivered_sequence = frame.sequence;
    st.delivered_id = frame.socket_id;
    ++st.deliveries;
    send(reply);
    c.pulse_irq();
}

} // namespace sim
