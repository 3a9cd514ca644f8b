#pragma once
// The card's network side: polls and their answers, messages sent with an
// acknowledgement and retries, and delivery of arriving messages into the
// receive sockets that the firmware has opened.
//
// Frames (sim/wires.h) leave through the card's net_wire; whatever carries
// them calls receive() at their arrival. The card takes only frames whose
// `to` is its station address (the switches, live), from another address.
//
// At a frame's arrival:
//   poll         answered with a poll_answer FIRMWARE_FRAME_TURNAROUND later
//   poll_answer  ends the firmware's poll of that address, if one waits
//   message      FIRMWARE_FRAME_TURNAROUND later: when a socket with that id
//                is open and waiting, the data go into its data area (at most
//                its size; the count in the header is the count stored), the
//                header into its reply area (byte 1 the frame's source_field,
//                bytes 2-3 the count), the status FW_MESSAGE_READY last; an
//                ack goes back and the interrupt line is pulsed. The socket
//                then waits no more until it is opened again. A message for an
//                id that is not open, or open and already holding a message,
//                is refused with a nak. A repeat of the message last
//                delivered (same sender, sequence and id: our ack was lost)
//                is acknowledged again and not delivered twice.
//   ack          ends the transmission it names (sender and sequence)
//   nak          noted; the sender's attempt runs to its ack time-out anyway
//
// A transmission is tried NET_TRANSMIT_ATTEMPTS times; an attempt without an
// ack ends NET_ACK_TIMEOUT after its last byte has left (NET_FRAME_LATENCY +
// count x NET_BYTE_TIME after it was sent). A transmission to the card's own
// address goes onto the network like any other, and nobody acknowledges it.
//
// Faults modelled (sim/faults.h): frames lost or changed, going out or coming
// in, by kind, index and chance; no message frame leaving; opens refused;
// sockets that take messages and deliver none; a dead interrupt line (that
// one in sim/card.h).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/random.h"
#include "sim/wires.h"

namespace sim {

class card;

inline constexpr int CARD_RECEIVE_SOCKETS = 4;
inline constexpr std::uint8_t NET_ADDRESS_COUNT = 64;

struct receive_socket {
    bool open = false;
    bool waiting = false;      // open and no message delivered since
    std::uint8_t id = 0;
    std::uint16_t reply = 0;   // reply area
    std::uint16_t data = 0;    // data area
    std::uint16_t size = 0;    // data area size
};

struct card_network_state {
    std::array<receive_socket, CARD_RECEIVE_SOCKETS> sockets{};
    bool polling = false;      // a poll waits for its answer
    std::uint8_t polled = 0;   // the address polled
    bool sending = false;      // a transmission waits for its ack
    std::uint8_t send_to = 0;
    std::uint8_t send_sequence = 0;
    std::uint8_t attempt = 0;  // 1 .. NET_TRANSMIT_ATTEMPTS
    bool nak_seen = false;     // the current transmission was refused at least once
    std::uint8_t next_sequence = 0;
    bool delivered_any = false;
    std::uint8_t delivered_from = 0;     // the message last delivered: sender,
    std::uint8_t delivered_sequence = 0; // its sequence
    std::uint8_t delivered_id = 0;       // and the socket id
    std::uint32_t frames_sent = 0;
    std::uint32_t frames_received = 0;   // frames addressed to this card
    std::uint32_t deliveries = 0;
};

template <class F>
void visit_fields(const card_network_state& s, F&& field) {
    static constexpr const char* names[CARD_RECEIVE_SOCKETS][6] = {
        {"socket0_open", "socket0_waiting", "socket0_id", "socket0_reply", "socket0_data", "socket0_size"},
        {"socket1_open", "socket1_waiting", "socket1_id", "socket1_reply", "socket1_data", "socket1_size"},
        {"socket2_open", "socket2_waiting", "socket2_id", "socket2_reply", "socket2_data", "socket2_size"},
        {"socket3_open", "socket3_waiting", "socket3_id", "socket3_reply", "socket3_data", "socket3_size"}};
    for (std::size_t i = 0; i < s.sockets.size(); ++i) {
        field(names[i][0], s.sockets[i].open);
        field(names[i][1], s.sockets[i].waiting);
        field(names[i][2], s.sockets[i].id);
        field(names[i][3], s.sockets[i].reply);
        field(names[i][4], s.sockets[i].data);
        field(names[i][5], s.sockets[i].size);
    }
    field("polling", s.polling);
    field("polled", s.polled);
    field("sending", s.sending);
    field("send_to", s.send_to);
    field("send_sequence", s.send_sequence);
    field("attempt", s.attempt);
    field("nak_seen", s.nak_seen);
    field("next_sequence", s.next_sequence);
    field("delivered_any", s.delivered_any);
    field("delivered_from", s.delivered_from);
    field("delivered_sequence", s.delivered_sequence);
    field("delivered_id", s.delivered_id);
    field("frames_sent", s.frames_sent);
    field("frames_received", s.frames_received);
    field("deliveries", s.deliveries);
}

class card_network {
public:
    using poll_done = std::function<void(bool present)>;
    using send_done = std::function<void(std::uint8_t status)>;

    card_network(card& owner, std::uint64_t seed);

    void connect(net_wire* w) { wire = w; }
    bool connected() const { return wire != nullptr; }

    // The firmware's requests; done runs once, when the network has answered.
    void poll(std::uint8_t address, poll_done done);
    void transmit(std::uint8_t station, std::uint8_t socket_id, std::uint8_t source_field,
                  const std::uint8_t* data, std::uint16_t count, send_done done);
    // FW_SOCKET_OPEN, or FW_NO_FREE_SOCKET.
    std::uint8_t open(std::uint8_t id, std::uint16_t reply, std::uint16_t data, std::uint16_t size);
    bool close(std::uint8_t id); // false: no socket with that id was open

    // A frame arriving now.
    void receive(const net_frame& frame);

    void reset(); // power change: sockets closed, nothing waiting
    const card_network_state& state() const { return st; }

private:
    void send(net_frame frame);
    // Applies the frame faults of one direction; false when the frame is lost.
    bool pass(net_frame& frame, bool incoming);
    void attempt_send();
    void attempt_over(std::uint8_t sequence, std::uint8_t attempt);
    void answer_poll(std::uint8_t to);
    void take_message(const net_frame& frame);
    void finish_send(std::uint8_t status);
    receive_socket* find(std::uint8_t id);

    card& c;
    net_wire* wire = nullptr;
    card_network_state st;
    sim_random chance;
    std::vector<std::uint32_t> fault_matches; // frames each frame fault has seen
    net_frame outgoing{};                     // the message being sent, for repeats
    poll_done on_poll;
    send_done on_send;
};

} // namespace sim
