#pragma once
// What leaves a machine and what enters it: frames on the card network and
// characters on the serial cable. A machine's devices hand what they send to
// a wire; whatever carries it (the medium to another card of this station,
// or the backplane to another station, in this process or another) calls
// the receiving device at the arrival instant on the receiver's scheduler.
#include <array>
#include <cstdint>

#include "sim/clock.h"

namespace sim {

// One frame on the card network. Plain data, so that it can cross the
// backplane to another station as it is.
struct net_frame {
    enum class kind : std::uint8_t {
        poll = 1,        // "is anyone at address `to`?"
        poll_answer = 2, // "yes, I am `from`"
        message = 3,     // a text for receive socket `socket_id` of station `to`
        ack = 4,         // station `from` took message `sequence`
        nak = 5,         // station `from` could not take message `sequence`
    };
    static constexpr std::uint16_t MAX_DATA = 1024;

    kind type;
    std::uint8_t from;         // sending card's address (its switch setting)
    std::uint8_t to;           // destination address 0..63
    std::uint8_t socket_id;    // destination socket id (0x80, 0x90, 0xA0, 0xB0)
    std::uint8_t source_field; // the sender's header byte 1 (its own_station)
    std::uint8_t sequence;     // pairs an ack with its message
    std::uint16_t count;       // data bytes that follow
    std::array<std::uint8_t, MAX_DATA> data;
};

// The network side of a card sends through this; the medium adds the latency.
class net_wire {
public:
    virtual ~net_wire() = default;
    virtual void send(const net_frame& frame) = 0;
};

// A serial channel's transmitter sends through this: ch leaves the
// transmitter now and is whole at the far end at arrival.
class serial_wire {
public:
    virtual ~serial_wire() = default;
    virtual void send(std::uint8_t ch, vtime arrival) = 0;
};

} // namespace sim
