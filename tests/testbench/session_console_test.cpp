// A station's console reaches its screen in virtual order, whatever the host
// does: each marker on its ring closes the bytes written up to it, bytes the
// host passes on late are waited for, and the bench's acts (chunks of every
// console, the operator's ticks) follow the instants, never the arrival.
// No process here: a scripted terminal stands for the station's.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "testbench/session/bench_station.h"
#include "testbench/session/console_stream.h"
#include "testbench/session/virtual_order.h"

using namespace sim;

namespace {

// A terminal that passes the station's bytes on in the pieces given, one
// piece a read, as a busy host may; then, if it closes, it reads as closed.
class scripted_terminal : public console_terminal {
public:
    scripted_terminal(std::vector<std::string> given, bool then_closes)
        : pieces(given.begin(), given.end()), closes(then_closes) {}
    bool read_terminal(std::string& into) override {
        if (pieces.empty())
            return !closes;
        into += pieces.front();
        pieces.pop_front();
        return true;
    }
    bool wait_terminal(int) const override { return !pieces.empty(); }

private:
    std::deque<std::string> pieces;
    bool closes;
};

struct stream_case {
    const char* name;
    std::vector<std::string> pieces; // as the terminal passes them on
    bool closes;                     // the terminal closes after them
    std::vector<console_marker> markers;
    std::vector<console_chunk> chunks; // as the screen gets them
    std::uint64_t missing;             // bytes announced that never came
};

void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }

class console_stream_markers : public testing::TestWithParam<stream_case> {};

TEST_P(console_stream_markers, hand_out_the_bytes_each_one_closes) {
    const stream_case& c = GetParam();
    scripted_terminal terminal(c.pieces, c.closes);
    console_stream stream;
    stream.read(terminal); // the round's look at the terminal, before the markers are taken
    for (const auto& m : c.markers)
        stream.mark(m);
    std::vector<console_chunk> shown;
    std::uint64_t missing = 0;
    while (stream.next() != nullptr && missing == 0) {
        console_take taken = stream.take(terminal);
        missing = taken.missing;
        if (!taken.chunk.bytes.empty())
            shown.push_back(taken.chunk);
    }
    EXPECT_EQ(missing, c.missing) << "bytes missing";
    ASSERT_EQ(shown.size(), c.chunks.size()) << "chunks on the screen";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].at, c.chunks[i].at) << "chunk " << i << " \"" << shown[i].bytes << "\"";
        EXPECT_EQ(shown[i].bytes, c.chunks[i].bytes) << "chunk " << i << " at " << shown[i].at << " us";
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, console_stream_markers,
    testing::Values(
        stream_case{"each_marker_closes_its_own_bytes", {"Program\r\nok"}, false,
                    {{10 * VT_MS, 9}, {20 * VT_MS, 11}}, {{10 * VT_MS, "Program\r\n"}, {20 * VT_MS, "ok"}}, 0},
        stream_case{"bytes_read_ahead_wait_for_their_marker", {"abcdef"}, false, {{10 * VT_MS, 2}},
                    {{10 * VT_MS, "ab"}}, 0},
        stream_case{"bytes_the_host_passes_on_late_are_waited_for", {"ab", "c", "def"}, false, {{10 * VT_MS, 6}},
                    {{10 * VT_MS, "abcdef"}}, 0},
        stream_case{"a_marker_that_closes_nothing_new_shows_nothing", {"abcd"}, false,
                    {{10 * VT_MS, 3}, {15 * VT_MS, 3}, {20 * VT_MS, 4}}, {{10 * VT_MS, "abc"}, {20 * VT_MS, "d"}}, 0},
        stream_case{"a_marker_behind_what_is_shown_shows_nothing", {"abcd"}, false,
                    {{10 * VT_MS, 3}, {12 * VT_MS, 2}, {20 * VT_MS, 4}}, {{10 * VT_MS, "abc"}, {20 * VT_MS, "d"}}, 0},
        stream_case{"a_terminal_that_closes_short_of_a_marker", {"ab", "c"}, true, {{10 * VT_MS, 1}, {20 * VT_MS, 8}},
                    {{10 * VT_MS, "a"}}, 5},
        stream_case{"the_last_bytes_before_the_terminal_closes_are_shown", {"ab", "c"}, true, {{10 * VT_MS, 3}},
                    {{10 * VT_MS, "abc"}}, 0}),
    [](const testing::TestParamInfo<stream_case>& i) { return std::string(i.param.name); });

struct order_case {
    const char* name;
    std::vector<std::vector<vtime>> markers; // per station, in ms
    vtime next_tick;                         // ms
    vtime limit;                             // ms
    bench_act::kind what;
    std::size_t station;
    vtime at; // ms
};

void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

const char* act_name(bench_act::kind k) {
    switch (k) {
    case bench_act::kind::show: return "show";
    case bench_act::kind::tick: return "tick";
    case bench_act::kind::none: return "none";
    }
    return "?";
}

class bench_order : public testing::TestWithParam<order_case> {};

TEST_P(bench_order, follows_the_instants) {
    const order_case& c = GetParam();
    bench_stations stations;
    for (const auto& at : c.markers) {
        bench_station& st = stations.emplace_back();
        std::uint64_t total = 0;
        for (vtime t : at)
            st.console.mark({t * VT_MS, ++total});
    }
    const bench_act act = next_act(stations, c.next_tick * VT_MS, c.limit * VT_MS);
    ASSERT_EQ(act_name(act.what), std::string(act_name(c.what)));
    if (act.what == bench_act::kind::none)
        return;
    EXPECT_EQ(act.at, c.at * VT_MS) << act_name(act.what) << " at another instant";
    if (act.what == bench_act::kind::show) {
        EXPECT_EQ(act.station, c.station) << "another station's chunk first";
    }
}

using K = bench_act::kind;

INSTANTIATE_TEST_SUITE_P(
    cases, bench_order,
    testing::Values(
        order_case{"the_earliest_chunk_of_any_console", {{30}, {20}}, 50, 100, K::show, 1, 20},
        order_case{"on_a_tie_the_slave_before_the_master", {{20}, {20}}, 50, 100, K::show, 0, 20},
        order_case{"on_a_tie_the_lower_station", {{}, {40}, {40}}, 50, 100, K::show, 1, 40},
        order_case{"a_chunk_at_the_ticks_instant_before_the_tick", {{50}, {}}, 50, 100, K::show, 0, 50},
        order_case{"the_tick_before_a_later_chunk", {{60}, {55}}, 50, 100, K::tick, 0, 50},
        order_case{"a_tick_with_nothing_to_show", {{}, {}}, 90, 100, K::tick, 0, 90},
        order_case{"a_chunk_at_the_limit_waits_and_the_tick_goes_first", {{100}, {}}, 90, 100, K::tick, 0, 90},
        order_case{"nothing_at_the_limit", {{100}, {}}, 100, 100, K::none, 0, 0},
        order_case{"a_chunk_before_the_limit_when_the_next_tick_lies_past_it", {{}, {99}}, 110, 100, K::show, 1, 99}),
    [](const testing::TestParamInfo<order_case>& i) { return std::string(i.param.name); });

} // namespace
