#pragma once
// The serial cable of the coordination link, and its faults.
//
// serial_cable joins two SIO channels of one process: what one transmits
// arrives whole at the other at the instant the transmitter gave (the
// receiver's clock runs the delivery). Each direction passes a cable_filter
// on its sending side; the filter is the reusable part: any serial_wire (the
// bench's backplane too) can put one in front of itself with filtered_wire.
//
// Faults, by name (to_string gives the text form, "cable.name:param=value,..."):
//   cable.absent        no cable: nothing arrives either way
//   cable.cut           one direction (or both) carries nothing
//   cable.flip_bit      the characters chosen arrive with one bit inverted
//   cable.replace_byte  the characters chosen arrive as another byte
//   cable.drop          the characters chosen never arrive
//   cable.lengthen      the n-th text sent that way arrives `length`
//                       characters long: the line carries fill characters
//                       in front of its end (a longer text passes as it is)
// A character is chosen when its number (from 1, counted per direction over
// every character the transmitter sent) is in `at`, or `at` is empty, and
// then with probability_ppm in a million. Each fault draws from its own
// stream of a sim_random seeded from the scenario's seed, one draw for every
// character, so a run repeats exactly. Texts are counted by the 0x00 that
// ends each, as the transmitter sent them.
//
// The characters a lengthened text gains take the line's time: they arrive
// one LINK_CHARACTER_TIME apart from the instant the end would have
// arrived, the end after them, and a character sent while they are on the
// line arrives once the line is free. None arrives earlier than it was
// handed over for, so none lands in its receiver's past.
//
// A character on the cable is an event at the far end, not a device's state.
// The transmitter hands it over as it starts shifting, stamped with the
// instant it is whole, and the far end's clock runs its delivery. It has to
// be handed over that early: a far station in another process must hear of
// it a lookahead ahead. The backplane carries it so between processes, and
// this cable does the same within one. What each end still holds is in its
// SIO's state: the transmitter's character shifting and its end timer, the
// receiver's FIFO. So a channel's state loaded back into the same run
// neither loses nor repeats a character already on the cable; a state
// loaded into a fresh run carries only what the channel itself holds.
//
// Not modelled: the modem lines (the programs read none), line noise other
// than these faults, and a cable that changes while a character is on it.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/random.h"
#include "sim/sio_channel.h"
#include "sim/trace.h"
#include "sim/wires.h"

namespace sim {

const char* cable_fault_name(cable_fault::kind k); // "cable.cut", ...
const char* cable_direction_name(cable_direction d); // "both", "a_to_b", "b_to_a"
// "cable.flip_bit:direction=a_to_b,bit=3,probability_ppm=1000000,at=4/9"
std::string to_string(const cable_fault& f);

// Whether fault f acts on characters going in direction d (a_to_b or b_to_a).
bool cable_fault_applies(const cable_fault& f, cable_direction d);

// The faults of one direction acting on the characters sent that way.
class cable_filter {
public:
    // Keeps the faults of faults that apply to direction d; seed is the
    // scenario's, each fault derives its own stream from it.
    cable_filter(const std::vector<cable_fault>& faults, cable_direction d, std::uint64_t seed,
                 tracer* trace = nullptr);

    // What becomes of the next character sent this way: false when it never
    // arrives, else true with ch as it arrives.
    bool pass(std::uint8_t& ch);
    // The characters the line carries in front of the one just passed, all
    // of the byte fill; 0 but in front of a lengthened text's end.
    std::uint32_t inserted(std::uint8_t& fill) const {
        fill = insert_fill;
        return insert_count;
    }

    std::uint32_t characters() const { return count; } // offered so far
    cable_direction direction() const { return dir; }

private:
    struct active {
        cable_fault fault;
        sim_random random;
    };
    std::vector<active> faults;
    cable_direction dir;
    tracer* trace;
    std::uint32_t count = 0;
    std::uint32_t texts = 0;       // ended so far, as sent
    std::uint32_t text_length = 0; // characters of the text being sent
    std::uint32_t insert_count = 0;
    std::uint8_t insert_fill = 0;
};

// A serial_wire that passes every character through a filter first.
class filtered_wire final : public serial_wire {
public:
    filtered_wire(serial_wire& next, cable_filter filter) : to(next), faults(std::move(filter)) {}
    void send(std::uint8_t ch, vtime arrival) override;
    const cable_filter& filter() const { return faults; }

private:
    serial_wire& to;
    cable_filter faults;
    vtime line_free = 0; // after characters a fault put on the line
};

class serial_cable {
public:
    // Connects a and b (each with the clock of its own machine). The two
    // machines must be kept within a character time of each other by the
    // caller, as the bench's gate does across processes: a character that
    // arrives in its receiver's past is delivered at once.
    serial_cable(sio_channel& a, scheduler& a_clock, sio_channel& b, scheduler& b_clock,
                 const std::vector<cable_fault>& faults = {}, std::uint64_t seed = 1, tracer* trace = nullptr);
    ~serial_cable(); // unplugs both ends
    serial_cable(const serial_cable&) = delete;
    serial_cable& operator=(const serial_cable&) = delete;

    const cable_filter& filter(cable_direction d) const {
        return d == cable_direction::b_to_a ? b_to_a.filter() : a_to_b.filter();
    }

private:
    // The far end of one direction: hands a character to its channel at arrival.
    class delivery final : public serial_wire {
    public:
        delivery(sio_channel& channel, scheduler& clock) : far(channel), far_clock(clock) {}
        void send(std::uint8_t ch, vtime arrival) override;

    private:
        sio_channel& far;
        scheduler& far_clock;
    };

    sio_channel& a;
    sio_channel& b;
    delivery to_b;
    delivery to_a;
    filtered_wire a_to_b;
    filtered_wire b_to_a;
};

} // namespace sim
