// What the media let one station send another, over a table of streams: each
// record taken in turn by one checker, with what it must say of it ("" for a
// record the medium allows). Legal streams run at the very edges the models
// reach (characters one character time apart, a lengthened text's fill and
// what waits behind it, a card's request, repeat and turnaround answers in
// one frame latency); each breach is named in its words, and a refused
// record leaves the checker as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "backplane/medium_rules.h"
#include "sim/timing.h"

using namespace sim;

namespace {

constexpr vtime CT = timing::LINK_CHARACTER_TIME;
constexpr vtime W = timing::NET_FRAME_LATENCY;
constexpr vtime T0 = 10 * VT_MS;       // where the streams begin
constexpr vtime REACH = 20 * VT_MS;    // the sender's horizon is at most this
constexpr std::uint16_t POLL = 0;      // data bytes of a short frame
constexpr vtime SHORT = timing::frame_time(POLL);

struct record {
    bool frame;
    vtime arrival;
    std::uint16_t count; // frames: data bytes
    const char* says;    // "" allowed, else a part of the breach's words
};

record ch(vtime arrival, const char* says = "") { return {false, arrival, 0, says}; }
// A frame that left at `left`.
record fr(vtime left, const char* says = "", std::uint16_t count = POLL) {
    return {true, left + timing::frame_time(count), count, says};
}

struct stream_case {
    const char* name;
    medium_allowance medium;
    std::vector<record> records;
};

void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }

const medium_allowance CABLE{true, 1, 0};
const medium_allowance TWO_CARDS{true, 2, 0};

// One card's worst hundred microseconds: the firmware's request, the 16
// arrival slots answering, the same slots answering again a turnaround
// later while the card still sends, and a message's repeat.
std::vector<record> busiest_window(vtime from, std::uint32_t cards) {
    const vtime answers = from + 10 * VT_US;
    std::vector<record> r;
    auto each_card = [&](vtime left, std::size_t frames) {
        for (std::size_t i = 0; i < frames * cards; ++i)
            r.push_back(fr(left));
    };
    each_card(from, 1);
    each_card(answers, PORT_ARRIVALS);
    each_card(answers + timing::FIRMWARE_FRAME_TURNAROUND, PORT_ARRIVALS);
    each_card(from + W - 1, 1);
    return r;
}

std::vector<record> then(std::vector<record> r, std::initializer_list<record> more) {
    r.insert(r.end(), more);
    return r;
}

// A text of 3 characters lengthened to 200: the fill one character time
// apart in front of its end, then a character sent while the fill is on the
// line, waiting for it, the last one arriving as late as the cable can make it.
std::vector<record> lengthened_text() {
    std::vector<record> r = {ch(T0), ch(T0 + CT), ch(T0 + 2 * CT)};
    const vtime end = T0 + 3 * CT; // where the end would have arrived
    for (int i = 0; i < 197; ++i)
        r.push_back(ch(end + vtime(i) * CT));
    r.push_back(ch(end + 197 * CT));         // the end
    r.push_back(ch(end + 198 * CT));         // sent one character time after the end, waited
    r.push_back(ch(REACH + 2 * CT + 200 * CT)); // the latest a character can come with 200 queued
    return r;
}

const stream_case CASES[] = {
    {"characters_exactly_one_character_time_apart", CABLE, {ch(T0), ch(T0 + CT), ch(T0 + 2 * CT), ch(T0 + 9 * CT)}},
    {"characters_one_nanosecond_apart", CABLE,
     {ch(T0), ch(T0 + 1, "sent link characters 1 ns apart, arriving at 0.010000 s and 0.010000 s (the cable carries "
                         "one in 1.093750 ms)")}},
    {"characters_a_nanosecond_short_of_a_character_time", CABLE,
     {ch(T0), ch(T0 + CT - 1, "sent link characters 1.093749 ms apart")}},
    {"a_refused_character_leaves_the_checker_as_it_was", CABLE,
     {ch(T0), ch(T0 + 5, "5 ns apart"), ch(T0 + CT)}},
    {"characters_out_of_order", CABLE,
     {ch(T0 + CT), ch(T0, "sent a link character arriving at 0.010000 s after one arriving at 0.011093 s")}},
    {"a_character_where_no_cable_joins_the_two", {false, 1, 0},
     {ch(T0, "sent a link character arriving at 0.010000 s where no serial cable joins the two")}},
    {"a_character_at_the_latest_without_fill", CABLE, {ch(REACH + 2 * CT)}},
    {"a_character_a_nanosecond_past_the_latest", CABLE,
     {ch(REACH + 2 * CT + 1, "sent a link character arriving at 0.022187 s, past 0.022187 s, the latest it could "
                             "arrive (its horizon is at most 0.020000 s, and the medium takes at most 2.187500 ms)")}},
    {"a_character_far_in_the_future", CABLE, {ch(100 * VT_S, "sent a link character arriving at 100.000000 s, past")}},
    {"a_lengthened_text_and_what_waits_behind_it", {true, 1, 200}, lengthened_text()},
    {"a_character_past_what_the_fill_can_queue", {true, 1, 200},
     {ch(REACH + 202 * CT + 1, "the medium takes at most 220.937500 ms")}},
    {"a_card_at_its_busiest", CABLE, busiest_window(T0, 1)},
    {"a_card_at_its_busiest_and_the_next_window", CABLE,
     then(busiest_window(T0, 1),
          {fr(T0 + W), fr(T0 + W + 10 * VT_US - 1, "sent 35 frames that left within 99.999 us")})},
    {"a_card_one_frame_over", CABLE,
     then(busiest_window(T0, 1),
          {fr(T0 + W - 1, "sent 35 frames that left within 99.999 us, from 0.010000 s to 0.010099 s (its card sends at "
                          "most 34 in 100 us)")})},
    {"a_station_with_a_bare_card_sends_for_two", TWO_CARDS,
     then(busiest_window(T0, 2), {fr(T0 + W - 1, "(its 2 cards send at most 68 in 100 us)")})},
    {"a_long_frame_at_the_latest", CABLE, {fr(REACH, "", net_frame::MAX_DATA)}},
    {"a_frame_a_nanosecond_past_the_latest", CABLE,
     {fr(REACH + 1,
         "sent a frame of 0 data bytes arriving at 0.020100 s, past 0.020100 s, the latest it could arrive")}},
    {"frames_that_left_out_of_order", CABLE,
     {fr(T0 + 5 * VT_US, "", 200),
      fr(T0, "sent a frame of 0 data bytes that left at 0.010000 s, before one it sent that left at 0.010005 s")}},
    {"a_frame_sooner_than_it_can_travel", CABLE,
     {{true, SHORT - 1, POLL, "sent a frame of 0 data bytes arriving at 0.000099 s, sooner than it takes to travel "
                              "(100 us)"}}},
    {"a_frame_from_a_station_without_a_card", {true, 0, 0},
     {fr(T0, "sent a frame of 0 data bytes arriving at 0.010100 s though it has no card on the network")}},
};

class medium_stream : public testing::TestWithParam<stream_case> {};

TEST_P(medium_stream, each_record_is_judged_as_the_medium_allows) {
    medium_rules rules(GetParam().medium);
    const std::vector<record>& records = GetParam().records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const record& r = records[i];
        const std::string said =
            r.frame ? rules.take_frame(r.arrival, r.count, REACH) : rules.take_character(r.arrival, REACH);
        if (*r.says == '\0')
            EXPECT_EQ(said, "") << "record " << i << " is one the medium allows";
        else
            EXPECT_NE(said.find(r.says), std::string::npos) << "record " << i << " should be refused with \"" << r.says
                                                            << "\", the checker said \"" << said << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(streams, medium_stream, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<stream_case>& i) { return std::string(i.param.name); });

} // namespace
