#pragma once
// The card's network port: frames on the card network, and nothing else. It
// sends the firmware's polls and messages, sends a message again until it is
// acknowledged or its attempts are spent, answers polls, and hands arriving
// messages to the firmware, which says whether they are acknowledged. It
// knows no buffer memory, no reply status and no interrupt line: what it has
// to tell, it tells the firmware through network_port_client.
//
// Frames (sim/wires.h) leave through the card's net_wire; whatever carries
// them calls receive() at their arrival (the card, only while it is powered).
// The port takes only frames whose `to` is its station address (the switch
// contacts, live), from another address.
//
// At a frame's arrival:
//   poll         answered with a poll_answer FIRMWARE_FRAME_TURNAROUND later
//   poll_answer  ends the poll of that address, if one waits: poll_over(true)
//   message      FIRMWARE_FRAME_TURNAROUND later the firmware gives its
//                verdict (message_arrived); an ack, or for a refusal a nak,
//                goes back, and a message to deliver is handed over once its
//                ack has left (deliver)
//   ack          ends the transmission it names (sender and sequence):
//                transmission_over(attempts, true)
//   nak          noted; the sender's attempt runs to its ack time-out anyway
//
// A transmission is tried NET_TRANSMIT_ATTEMPTS times; an attempt without an
// ack ends NET_ACK_TIMEOUT after its last byte has left (timing::frame_time
// after it was sent), the last one with transmission_over(attempts, false).
// A transmission to the card's own address goes onto the network like any
// other, and nobody acknowledges it. A poll ends NET_POLL_TIMEOUT after it
// began unless answered (poll_over(false)); a poll of the card's own address,
// or of one beyond the network's 64, is never sent.
//
// Timers (network_port_state): the poll's time-out, the attempt's ack
// time-out, and a turnaround for each poll or message that has arrived, in
// PORT_ARRIVALS slots: one for every card that can be talking to this one at
// once, since each sender has one poll or message outstanding at a time. A
// frame that finds every slot taken is dropped and traced as unmodelled.
//
// Faults modelled (sim/faults.h, network_faults): frames lost, changed or
// cut short, going out or coming in, by kind, index and chance; no message
// frame leaving.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/card/fields.h"
#include "sim/card/switches.h"
#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/random.h"
#include "sim/trace.h"
#include "sim/wires.h"

namespace sim {

inline constexpr std::uint8_t NET_ADDRESS_COUNT = 64;
inline constexpr std::size_t PORT_ARRIVALS = 16;

// What the firmware says of a message that has arrived.
enum class message_verdict : std::uint8_t {
    deliver,     // acknowledged, then handed to the firmware with deliver()
    acknowledge, // acknowledged, nothing to deliver (a repeat, or a socket that swallows it)
    refuse,      // refused with a nak
};

// What the port tells the firmware: the ends of the firmware's requests, and
// the messages that arrive. Each call comes at the instant of what it reports.
class network_port_client {
public:
    virtual ~network_port_client() = default;
    virtual void poll_over(bool answered) = 0;
    // attempts: 1 .. NET_TRANSMIT_ATTEMPTS.
    virtual void transmission_over(std::uint8_t attempts, bool acknowledged) = 0;
    virtual message_verdict message_arrived(const net_frame& message) = 0;
    virtual void deliver(const net_frame& message) = 0;
};

// A poll or message waiting for the firmware's turnaround.
struct arrived_frame {
    timer turnaround; // armed: the slot holds a frame
    net_frame frame{};
};

struct network_port_state {
    std::uint8_t polled = 0;      // the address of the poll in progress
    timer poll_timeout;           // armed while a poll waits for its answer
    net_frame outgoing{};         // the message being sent, for its repeats
    std::uint8_t attempt = 0;     // 1 .. NET_TRANSMIT_ATTEMPTS
    bool nak_seen = false;        // the current transmission was refused at least once
    timer ack_timeout;            // armed while an attempt waits for its ack
    std::uint8_t next_sequence = 0;
    std::array<arrived_frame, PORT_ARRIVALS> arrived{};
    std::vector<std::uint32_t> fault_matches; // frames each frame fault has seen
    // The stream the faults by chance draw from. Its words are private to
    // sim_random; the card's seed and the draws taken fix them.
    sim_random chance{1};
    std::uint32_t draws = 0;
    std::uint32_t frames_sent = 0;
    std::uint32_t frames_received = 0; // frames addressed to this card
    std::uint32_t deliveries = 0;      // messages handed to the firmware to deliver
};

// Every field but the stream's words; a frame's data as far as its count,
// the arrival slots' frames while they hold one.
template <class F>
void visit_fields(const network_port_state& s, F&& field) {
    field("polled", s.polled);
    fields_of::timer("poll_timeout", s.poll_timeout, field);
    fields_of::frame("outgoing", s.outgoing, field);
    field("attempt", s.attempt);
    field("nak_seen", s.nak_seen);
    fields_of::timer("ack_timeout", s.ack_timeout, field);
    field("next_sequence", s.next_sequence);
    for (std::size_t i = 0; i < s.arrived.size(); ++i) {
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, "arrived%zu_turnaround", i);
        fields_of::timer(prefix, s.arrived[i].turnaround, field);
        if (s.arrived[i].turnaround.armed()) {
            std::snprintf(prefix, sizeof prefix, "arrived%zu", i);
            fields_of::frame(prefix, s.arrived[i].frame, field);
        }
    }
    for (std::size_t i = 0; i < s.fault_matches.size(); ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "fault_matches_%zu", i);
        field(name, s.fault_matches[i]);
    }
    field("draws", s.draws);
    field("frames_sent", s.frames_sent);
    field("frames_received", s.frames_received);
    field("deliveries", s.deliveries);
}

class network_port {
public:
    network_port(scheduler& sched, tracer& trace, const card_switches& switches, const network_faults& faults,
                 std::uint64_t seed, network_port_client& client);
    network_port(const network_port&) = delete;
    network_port& operator=(const network_port&) = delete;

    void connect(net_wire* w) { wire = w; }
    bool connected() const { return wire != nullptr; }

    // The firmware's requests; each ends with its report to the client.
    void poll(std::uint8_t address);
    void transmit(std::uint8_t station, std::uint8_t socket_id, std::uint8_t source_field, const std::uint8_t* data,
                  std::uint16_t count);
    bool polling() const { return st.poll_timeout.armed(); }
    bool sending() const { return st.ack_timeout.armed(); }

    // A frame arriving now.
    void receive(const net_frame& frame);

    // Power change: no poll, no transmission, no arrival waits; the counters,
    // the sequence and the fault stream go on.
    void reset();
    // Nothing armed: no poll, transmission or arrival in progress.
    bool idle() const;

    const network_port_state& state() const { return st; }
    // Takes a saved state and puts its timers back on the scheduler.
    void load(const network_port_state& s);
    // nullptr, or the rule of a consistent port that the state breaks.
    const char* inconsistency() const;

private:
    void send(net_frame frame);
    // Applies the frame faults of one direction; false when the frame is lost.
    bool pass(net_frame& frame, bool incoming);
    void attempt_send();
    void attempt_over();
    void arrive(const net_frame& frame);
    void turn_around(std::size_t slot);
    void answer_message(const net_frame& message);
    void arm_turnaround(std::size_t slot, vtime when);

    scheduler& sched;
    tracer& tr;
    const card_switches& panel;
    const network_faults& fault;
    network_port_client& client;
    net_wire* wire = nullptr;
    network_port_state st;
};

} // namespace sim
