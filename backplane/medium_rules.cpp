/*
 * Judges each character or frame from one sender against what its medium allows, and words the
 * refusal. Both take methods return at the first rule broken, with early checks guarding the
 * subtractions and ring indexing that follow, so the stored state changes only for an accepted
 * record. Characters need just the last arrival; frames need a ring of send instants, worked back
 * from their arrivals.
 */
#include "backplane/medium_rules.h"

#include <cstdio>

#include "backplane/bp_text.h"
#include "backplane/horizon_rule.h"

using namespace sim;

namespace {

constexpr vtime CHARACTER = timing::LINK_CHARACTER_TIME;
constexpr vtime WINDOW = timing::NET_FRAME_LATENCY;

std::string number(std::uint64_t n) { return std::to_string(n); }

} // namespace

std::string medium_span_text(vtime d) {
    char text[48];
    if (d < VT_US)
        return number(d) + " ns";
    // Whole units print without decimals; otherwise three decimals of a microsecond, or six of a
    // millisecond, still show every nanosecond. From a second up, the text rounds to a
    // microsecond.
    if (d < VT_MS && d % VT_US == 0)
        return number(d / VT_US) + " us";
    if (d < VT_MS)
        std::snprintf(text, sizeof text, "%.3f us", static_cast<double>(d) / VT_US);
    else if (d < VT_S && d % VT_MS == 0)
        return number(d / VT_MS) + " ms";
    else if (d < VT_S)
        std::snprintf(text, sizeof text, "%.6f ms", static_cast<double>(d) / VT_MS);
    else
        std::snprintf(text, sizeof text, "%.6f s", static_cast<double>(d) / VT_S);
    return text;
}

// With fill_characters 3 this gives 2 + 3 = 5 character times.
vtime medium_character_delay(const medium_allowance& a) {
    // Waiting for the line (a character a reset left on it), its own time on
    // it, and every fill queued in front of it.
    return vt_add(2 * CHARACTER, vtime{a.fill_characters} * CHARACTER);
}

// The card count is widened before multiplying. Zero cards leave the ring empty, which take_frame
// must refuse before it takes a remainder by its size.
medium_rules::medium_rules(const medium_allowance& a) : allows(a), sends(std::size_t{a.cards} * FRAMES_PER_CARD) {}

std::string medium_rules::too_late(const char* what, vtime arrival, vtime reach, vtime delay) const {
    return "sent " + std::string(what) + " arriving at " + bp_time_text(arrival) + ", past " +
           bp_time_text(vt_add(reach, delay)) + ", the latest it could arrive (its horizon is at most " +
           bp_time_text(reach) + ", and the medium takes at most " + medium_span_text(delay) + ")";
}

std::string medium_rules::take_character(vtime arrival, vtime reach) {
    if (!allows.cabled)
        return "sent a link character arriving at " + bp_time_text(arrival) + " where no serial cable joins the two";
    const vtime delay = medium_character_delay(allows);
    if (arrival > vt_add(reach, delay))
        return too_late("a link character", arrival, reach, delay);
    // Order comes before spacing: once arrival is known not to precede last_character, their
    // difference cannot go below zero.
    if (any_character && arrival < last_character)
        return "sent a link character arriving at " + bp_time_text(arrival) + " after one arriving at " +
               bp_time_text(last_character) + " (the cable keeps their order)";
    if (any_character && arrival - last_character < CHARACTER)
        return "sent link characters " + medium_span_text(arrival - last_character) + " apart, arriving at " +
               bp_time_text(last_character) + " and " + bp_time_text(arrival) + " (the cable carries one in " +
               medium_span_text(CHARACTER) + ")";
    any_character = true;
    last_character = arrival;
    return "";
}

std::string medium_rules::take_frame(vtime arrival, std::uint16_t count, vtime reach) {
    // Words only for a refusal: an allowed frame costs no allocation.
    auto frame = [count] { return "a frame of " + number(count) + " data bytes"; };
    if (sends.empty())
        return "sent " + frame() + " arriving at " + bp_time_text(arrival) + " though it has no card on the network";
    const vtime travel = timing::frame_time(count);
    // Must precede the subtraction that yields the send instant; an arrival equal to the travel
    // time passes, as sent at 0.
    if (arrival < travel)
        return "sent " + frame() + " arriving at " + bp_time_text(arrival) + ", sooner than it takes to travel (" +
               medium_span_text(travel) + ")";
    if (arrival > vt_add(reach, travel))
        return too_late(frame().c_str(), arrival, reach, travel);
    const vtime left = arrival - travel;
    if (filled > 0) {
        // The newest lies filled - 1 places after the oldest, wrapping: in a ring of 4 with oldest
        // 1 and filled 4, slot 0. Equal send instants pass, since several cards may send at once.
        const vtime newest = sends[(oldest + filled - 1) % sends.size()];
        if (left < newest)
            return "sent " + frame() + " that left at " + bp_time_text(left) + ", before one it sent that left at " +
                   bp_time_text(newest) + " (its cards run on one clock)";
    }
    // Send instants never decrease, so comparing with the oldest of a full ring is enough: closer
    // than WINDOW means one frame too many. Exactly WINDOW apart is allowed.
    if (filled == sends.size() && left - sends[oldest] < WINDOW) {
        const std::string cards = allows.cards == 1 ? "its card sends" : "its " + number(allows.cards) + " cards send";
        return "sent " + number(sends.size() + 1) + " frames that left within " +
               medium_span_text(left - sends[oldest]) + ", from " + bp_time_text(sends[oldest]) + " to " +
               bp_time_text(left) + " (" + cards + " at most " + number(sends.size()) + " in " +
               medium_span_text(WINDOW) + ")";
    }
    // When full, the new instant replaces the oldest and the next slot becomes oldest; until then
    // oldest stays 0.
    if (filled == sends.size()) {
        sends[oldest] = left;
        oldest = (oldest + 1) % sends.size();
    } else {
        sends[(oldest + filled) % sends.size()] = left;
        ++filled;
    }
    return "";
}
