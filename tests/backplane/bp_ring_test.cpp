// One ring alone, over a span of 128 bytes: records across its end, a full
// ring, and each rule a producer gone wrong can break, as its reader finds
// it; and a drain that ends with what the ring held when it began.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "backplane/bp_ring.h"

using namespace sim;

namespace {

// Small enough to fill by hand: a one-character record takes 32 bytes, so four fill the span, and
// a 16-character frame takes 40.
constexpr std::uint64_t SPAN = 128;
constexpr std::uint32_t SENDER = 2;
constexpr vtime NOW = 5 * VT_MS;

const char* what_name(bp_ring_trouble::what_kind w) {
    // Indexed by the enumerator's value, so the names must keep the enum's order.
    static const char* const NAMES[] = {"none",      "head_back",  "head_past",  "too_few",
                                        "too_long",  "short_record", "bad_kind", "bad_source",
                                        "bad_seq",   "in_past",    "tail_back",  "tail_past"};
    return NAMES[w];
}

// Both ends of one ring, and what passed: "put a", "full", "took a".
struct ring_rig {
    bp_ring_head head{};
    bp_ring_tail tail{};
    alignas(8) std::uint8_t data[SPAN] = {};
    // Both ends work on the head, tail and data of this same rig, which is why a row can tamper
    // with them directly. A copied rig would still point into the first.
    bp_ring_writer writer{&head, &tail, data, SPAN};
    bp_ring_reader reader;
    std::uint8_t buffer[BP_MAX_PAYLOAD] = {};
    // The last number given out. The first record put is number 1, and a put that finds the ring
    // full uses up its number as well.
    std::uint64_t seq = 0;
    std::string log;
    std::function<void(const std::string&)> on_take; // called as each record is taken

    explicit ring_rig(bp_ring_way way) : reader(&head, &tail, data, SPAN, SENDER, way) {}

    void note(const std::string& s) { log += log.empty() ? s : " " + s; }

    // A record as a well-behaved producer puts it: a link character, or a
    // frame when the text is longer.
    void put(const std::string& text) {
        const bp_kind kind = text.size() == 1 ? bp_kind::link_char : bp_kind::frame;
        const bp_message m{kind, static_cast<std::uint16_t>(text.size()), SENDER, NOW, ++seq};
        std::uint64_t t = 0;
        // The tail must be read first, as the room is reckoned from it. A tail in trouble is noted
        // as "full" too.
        if (writer.read_tail(t) || !writer.fits(m.size, t)) {
            note("full");
            return;
        }
        writer.put(m, text.data());
        note("put " + text);
    }
    // A head and `bytes` bytes after it written by hand at the head, as a producer gone wrong would.
    void forge(const bp_message& m, std::uint64_t bytes) {
        // Only the record's head is written, wrapping at the span; the payload bytes stay as they
        // were. How far the ring's head moves is the caller's choice, so it can disagree with the
        // size the record claims.
        const std::uint64_t at = head.head.load();
        for (std::size_t i = 0; i < sizeof m; ++i)
            data[(at + i) % SPAN] = reinterpret_cast<const std::uint8_t*>(&m)[i];
        head.head.store(at + bytes);
    }
    bp_ring_trouble drain() {
        bp_ring_trouble trouble;
        reader.drain(NOW, buffer, trouble, [this](const bp_message& m, const std::uint8_t* payload) {
            const std::string text(reinterpret_cast<const char*>(payload), m.size);
            // Noted before on_take runs, so that a put made from there appears after it in the
            // log.
            note("took " + text);
            if (on_take)
                on_take(text);
            return true;
        });
        return trouble;
    }
};

// The defaults are what the reader accepts, so a row spells out just the figure it breaks.
bp_message record(bp_kind kind, std::uint16_t size, std::uint64_t seq, vtime at = NOW, std::uint32_t source = SENDER) {
    return bp_message{kind, size, source, at, seq};
}

// One row: act works a fresh rig and returns the trouble to be checked, from the reader's drain or
// the writer's read_tail. The figures a and b are compared only when a trouble is expected.
struct ring_case {
    const char* name;
    bp_ring_way way;
    std::function<bp_ring_trouble(ring_rig&)> act;
    const char* log;                // what passed
    bp_ring_trouble::what_kind what; // the trouble found, and its figures
    std::uint64_t a, b;
};

const ring_case CASES[] = {
    {"records_cross_the_end_of_the_span_whole", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("frame one.......");
         r.put("frame two.......");
         r.put("frame three.....");
         // Three frames take 120 of the 128 bytes, so the fourth fits only once these are taken.
         // It then lies in bytes 120 to 127 and goes on for 32 more from the start.
         r.drain();
         r.put("frame four......"); // from byte 120 on, across the end
         r.put("frame five......");
         return r.drain();
     },
     "put frame one....... put frame two....... put frame three..... took frame one....... took frame two....... "
     "took frame three..... put frame four...... put frame five...... took frame four...... took frame five......",
     bp_ring_trouble::none, 0, 0},
    {"a_full_ring_takes_nothing_until_its_reader_takes", bp_ring_way::between_stations,
     [](ring_rig& r) {
         // The first four fill all 128 bytes, and "e" finds no room until the drain below.
         for (const char* c : {"a", "b", "c", "d", "e"})
             r.put(c);
         const bp_ring_trouble t = r.drain();
         r.put("e");
         return t;
     },
     "put a put b put c put d full took a took b took c took d put e", bp_ring_trouble::none, 0, 0},
    {"a_drain_ends_with_what_the_ring_held_when_it_began", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("a");
         r.put("b");
         // Puts "x" in the middle of the first drain. There is room for it, but it came after that
         // drain began, so the second one takes it.
         r.on_take = [&r](const std::string& text) {
             if (text == "a")
                 r.put("x");
         };
         r.drain();
         r.note("again");
         return r.drain();
     },
     "put a put b took a put x took b again took x", bp_ring_trouble::none, 0, 0},
    {"a_record_longer_than_any", bp_ring_way::between_stations,
     [](ring_rig& r) {
         // Also longer than the 64 bytes written, yet the trouble expected is too_long: the limit
         // on length is tested ahead of what is there.
         r.forge(record(bp_kind::frame, 65535, 1), 64);
         return r.drain();
     },
     "", bp_ring_trouble::too_long, 65535, 0},
    {"a_record_longer_than_what_was_written", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.forge(record(bp_kind::frame, 100, 1), sizeof(bp_message) + 8);
         return r.drain();
     },
     "", bp_ring_trouble::short_record, 100, 8},
    {"too_few_bytes_for_a_head", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.forge(record(bp_kind::link_char, 1, 1), 8);
         return r.drain();
     },
     "", bp_ring_trouble::too_few, 8, 0},
    {"a_kind_that_does_not_travel_this_way", bp_ring_way::between_stations,
     [](ring_rig& r) {
         // For bad_kind the figures are the kind's number and the record's size, here 16 and 8.
         r.forge(record(bp_kind::console, 8, 1), bp_record_bytes(8));
         return r.drain();
     },
     "", bp_ring_trouble::bad_kind, 16, 8},
    {"a_size_its_kind_never_has", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("a");
         r.forge(record(bp_kind::link_char, 2, 2), bp_record_bytes(2));
         return r.drain();
     },
     "put a took a", bp_ring_trouble::bad_kind, 2, 2},
    {"a_frame_from_the_bench", bp_ring_way::from_bench,
     [](ring_rig& r) {
         // The same kind and size pass between stations in the first row; the ring's way alone
         // makes it wrong.
         r.forge(record(bp_kind::frame, 16, 1), bp_record_bytes(16));
         return r.drain();
     },
     "", bp_ring_trouble::bad_kind, 1, 16},
    {"signed_by_another", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.forge(record(bp_kind::link_char, 1, 1, NOW, 3), bp_record_bytes(1));
         return r.drain();
     },
     "", bp_ring_trouble::bad_source, 3, 0},
    {"numbered_again", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("a");
         r.forge(record(bp_kind::link_char, 1, 1), bp_record_bytes(1));
         return r.drain();
     },
     "put a took a", bp_ring_trouble::bad_seq, 1, 1},
    {"for_an_instant_in_the_readers_past", bp_ring_way::between_stations,
     [](ring_rig& r) {
         // One nanosecond decides: records for NOW itself are taken in the other rows.
         r.forge(record(bp_kind::link_char, 1, 1, NOW - 1), bp_record_bytes(1));
         return r.drain();
     },
     "", bp_ring_trouble::in_past, NOW - 1, NOW},
    {"a_head_moved_back", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("a");
         r.put("b");
         r.drain();
         // Two records brought the head to 64, and the reader has followed it there.
         r.head.head.store(32);
         return r.drain();
     },
     "put a put b took a took b", bp_ring_trouble::head_back, 64, 32},
    {"a_head_past_the_span", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.head.head.store(SPAN + 8);
         return r.drain();
     },
     "", bp_ring_trouble::head_past, SPAN + 8, SPAN},
    {"a_tail_moved_back", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("a");
         r.drain();
         // This put makes the writer read the tail at 32. Without it the writer would have seen
         // only 0, and the store below would be no step back.
         r.put("b");
         r.tail.tail.store(0);
         std::uint64_t t = 0;
         return r.writer.read_tail(t);
     },
     "put a took a put b", bp_ring_trouble::tail_back, 32, 0},
    {"a_tail_past_what_was_written", bp_ring_way::between_stations,
     [](ring_rig& r) {
         r.put("a");
         // Only 32 bytes were written, so a tail at 40 claims 8 that never were.
         r.tail.tail.store(40);
         std::uint64_t t = 0;
         return r.writer.read_tail(t);
     },
     "put a", bp_ring_trouble::tail_past, 40, 32},
};

class bp_ring : public ::testing::TestWithParam<ring_case> {};

TEST_P(bp_ring, passes_records_whole_and_finds_each_rule_broken) {
    const ring_case& c = GetParam();
    ring_rig r(c.way);
    const bp_ring_trouble t = c.act(r);
    EXPECT_EQ(r.log, c.log);
    // Compared by name so that a failure prints words instead of numbers.
    EXPECT_EQ(what_name(t.what), std::string(what_name(c.what)));
    if (c.what != bp_ring_trouble::none) {
        EXPECT_EQ(t.a, c.a) << what_name(t.what);
        EXPECT_EQ(t.b, c.b) << what_name(t.what);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, bp_ring, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ring_case>& row) { return row.param.name; });

} // namespace
