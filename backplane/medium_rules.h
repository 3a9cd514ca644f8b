#pragma once
// What the media between two stations let a sender do, as one pure checker
// that a receiving station applies to every record it takes from one other
// station's ring. A record carries only its arrival instant, and the sender
// puts it on the ring before it publishes a clock past the send; so it is
// judged by what its medium allows, never against the sender's clock as read
// at some moment. What the models guarantee, and so what is held:
//
//   Link characters. The SIO shifts one character at a time, each a
//   character time long (LINK_CHARACTER_TIME at the link's 9600 baud and
//   framing), and hands it to the cable stamped with the instant it is whole;
//   the next starts only once the line is free. The cable's faults drop,
//   flip or replace characters (none arrives sooner), or lengthen a text:
//   its fill goes one character time apart in front of its end, and what is
//   sent meanwhile waits for the line. So from one sender characters arrive
//   at least one character time apart, and only across a cable. A character
//   leaves at most a character time after the sender's clock (one still on
//   the line after a reset goes first), is whole a character time later, and
//   waits behind at most every fill that the cable's lengthen faults of its
//   direction can queue (length x character time each; 4096 x 1.09 ms is
//   about 4.5 s).
//
//   Frames. A frame is whole frame_time(count) after it leaves, so its send
//   instant is its arrival less that; the send instants of one sender never
//   go back (every card of a station runs on its one clock). A card sends
//   the firmware's request (a poll, a message's first attempt; one command
//   at a time, each FIRMWARE_COMMAND after its doorbell), a message's repeat
//   (its ack time-out), and the turnaround answers: each of its
//   PORT_ARRIVALS slots answers FIRMWARE_FRAME_TURNAROUND after its frame
//   arrived, while the card may still be sending, so a slot answers at most
//   twice in any NET_FRAME_LATENCY. Hence at most FRAMES_PER_CARD frames per
//   card leave in any NET_FRAME_LATENCY, for the station's own card and each
//   bare card it carries. A frame arrives at most frame_time(MAX_DATA) after
//   it left.
//
//   Reach. The sender runs only before its horizon, which is no later than
//   the receiver's reach (its clock plus lookahead, or its promise) nor the
//   bench's (its clock plus its lookahead). So nothing arrives later than the
//   least of those, as the receiver reads them once it has the record, plus
//   the medium's largest delay above.
//
// Bound on what a sender can queue at the receiver (the scheduler's remote
// events): everything from it arrives between the receiver's clock and its
// reach plus the largest delay D; with the span S = reach - clock + D, at
// most S / LINK_CHARACTER_TIME + 1 characters and cards x FRAMES_PER_CARD x
// (S / NET_FRAME_LATENCY + 1) frames.
//
// The checker keeps what it has accepted of one sender; a record that breaks
// a rule is refused with what the sender did, in words said of the sender
// ("sent link characters 1 ns apart, ..."), and leaves the checker as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/card/network_port.h"
#include "sim/timing.h"

// The frames one card can send in any NET_FRAME_LATENCY: a request, a
// repeat, and each arrival slot's answers.
inline constexpr std::uint32_t FRAMES_PER_CARD =
    2 + static_cast<std::uint32_t>(sim::PORT_ARRIVALS) *
            static_cast<std::uint32_t>((sim::timing::NET_FRAME_LATENCY + sim::timing::FIRMWARE_FRAME_TURNAROUND - 1) /
                                       sim::timing::FIRMWARE_FRAME_TURNAROUND);

// What the media let one sender do towards one receiver, as both ends know
// from the sender's slot and the cable's faults.
struct medium_allowance {
    bool cabled = false;     // a serial cable joins the two
    std::uint32_t cards = 1; // the sender's cards on the network: its own and the bare ones it carries
    // Fill the cable's lengthen faults of the sender's direction can queue in
    // front of a character: the sum of their lengths, in characters.
    std::uint32_t fill_characters = 0;
};

// The longest a link character can arrive after the sender's clock (a
// frame's is its own frame_time).
sim::vtime medium_character_delay(const medium_allowance& a);

class medium_rules {
public:
    medium_rules() : medium_rules(medium_allowance{}) {}
    explicit medium_rules(const medium_allowance& a);

    // A record arriving at `arrival`, the sender's horizon being at most
    // `reach` (horizon_rule.h): "" when the medium allows it (and it is
    // counted), else what the sender did. Nothing is counted of a refused one.
    std::string take_character(sim::vtime arrival, sim::vtime reach);
    std::string take_frame(sim::vtime arrival, std::uint16_t count, sim::vtime reach);

    const medium_allowance& allowance() const { return allows; }

private:
    std::string too_late(const char* what, sim::vtime arrival, sim::vtime reach, sim::vtime delay) const;

    medium_allowance allows;
    bool any_character = false;
    sim::vtime last_character = 0;
    // The send instants of the last frames, as many as may leave in one
    // NET_FRAME_LATENCY, oldest at `oldest` once full.
    std::vector<sim::vtime> sends;
    std::size_t filled = 0;
    std::size_t oldest = 0;
};

// "1 ns", "40 us", "1.093750 ms", "4.48 s": a span of virtual time, exactly enough.
std::string medium_span_text(sim::vtime d);
