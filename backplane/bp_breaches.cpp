/*
 * Keeps which participants broke a rule and words each breach as a phrase that follows the
 * culprit's name. Readers such as bp_clocks build the phrase with a bp_words function and pass it
 * to by, which marks the participant and stores the text if it is the first. The bp_words
 * functions keep no state, so they can be called in any order.
 */
#include "backplane/bp_breaches.h"

#include <cstdio>
#include <cstring>

#include "backplane/bp_text.h"

using namespace sim;

namespace {

std::string number(std::uint64_t n) { return std::to_string(n); }

} // namespace

// Numbers beyond the last station are ignored, which keeps the index inside the array. Later
// culprits are still marked broken, but their text is dropped: the first breach stands.
void bp_breaches::by(std::uint32_t p, std::string what) {
    if (p > count)
        return;
    broken[p] = true;
    if (first_breach.who == NOBODY)
        first_breach = bp_breach{p, std::move(what)};
}

std::string bp_words::name(const bp_parts& parts, std::uint32_t p) {
    if (p == BENCH)
        return "the bench";
    // Comes before the slot is read, since there is none for such a number: with 4 stations, 5
    // gives "participant 5".
    if (p > parts.stations())
        return "participant " + number(p);
    // The name may fill its field with no terminator, so strnlen bounds the read. A name "slave"
    // gives "the slave"; an empty one for station 3 gives "station 3".
    const char* text = parts.slot(p).config.name;
    std::string n = bp_printable(text, strnlen(text, BP_NAME_BYTES), BP_NAME_BYTES);
    return n.empty() ? "station " + number(p) : "the " + n;
}

// The phrase is said of the one at fault, so other is the opposite end: the reader where the
// producer erred (to), the writer where the consumer did (from). What a and b hold depends on the
// kind of trouble.
std::string bp_words::ring(const bp_ring_trouble& t, const std::string& other) {
    const std::string to = "its ring to " + other;
    const std::string from = "its ring from " + other;
    switch (t.what) {
    case bp_ring_trouble::head_back:
        return "moved the head of " + to + " back from " + number(t.a) + " to " + number(t.b);
    case bp_ring_trouble::head_past:
        return "moved the head of " + to + " " + number(t.a) + " bytes past what was read there (the ring holds " +
               number(t.b) + ")";
    case bp_ring_trouble::too_few: return "left " + number(t.a) + " bytes on " + to + ", too few for a record";
    case bp_ring_trouble::too_long:
        return "wrote a ring record of " + number(t.a) + " bytes on " + to + " (a record carries at most " +
               number(BP_MAX_PAYLOAD) + ")";
    case bp_ring_trouble::short_record:
        // With a = 64 and b = 40, the head announces 64 bytes but only 40 follow it.
        return "wrote a ring record of " + number(t.a) + " bytes on " + to + " where it had put only " +
               number(t.b) + " after the record's head";
    case bp_ring_trouble::bad_kind:
        return "wrote a record of kind " + number(t.a) + " and " + number(t.b) + " bytes on " + to;
    case bp_ring_trouble::bad_source: return "signed a record on " + to + " as participant " + number(t.a);
    case bp_ring_trouble::bad_seq:
        return "numbered a record on " + to + " " + number(t.a) + ", after " + number(t.b);
    case bp_ring_trouble::in_past:
        // Here a and b are instants, not counts, so they go through bp_time_text.
        return "sent a record for " + bp_time_text(t.a) + " on " + to + ", in the past of " + other + " (at " +
               bp_time_text(t.b) + ")";
    case bp_ring_trouble::tail_back:
        return "moved its read position on " + from + " back from " + number(t.a) + " to " + number(t.b);
    case bp_ring_trouble::tail_past:
        return "moved its read position on " + from + " to " + number(t.a) + ", past the " + number(t.b) +
               " bytes written there";
    case bp_ring_trouble::none: break;
    }
    // No trouble gives an empty text.
    return {};
}

std::string bp_words::ring_full(std::uint64_t bytes, double seconds) {
    char wall[32];
    // %g drops trailing zeros: 2.0 reads "2 s" and 0.25 reads "0.25 s".
    std::snprintf(wall, sizeof wall, "%g s", seconds);
    return "left its ring from the bench full (" + number(bytes) + " bytes) and took nothing from it for " + wall +
           " of wall time: it takes nothing the bench sends";
}

std::string bp_words::clock_back(vtime from, vtime to) {
    return "moved its clock back from " + bp_time_text(from) + " to " + bp_time_text(to);
}

// The bench's check passes its own clock plus its lookahead as the horizon: at 100 with lookahead
// 50, a station's clock of 150 is still allowed and 151 is worded here.
std::string bp_words::clock_past(vtime to, vtime horizon) {
    return "moved its clock to " + bp_time_text(to) + ", past its horizon of " + bp_time_text(horizon);
}

std::string bp_words::promise_back(vtime from, vtime to) {
    return "moved its promise back from " + bp_time_text(from) + " to " + bp_time_text(to);
}

std::string bp_words::bad_state(std::uint32_t value) { return "wrote state " + number(value) + " into its status"; }
