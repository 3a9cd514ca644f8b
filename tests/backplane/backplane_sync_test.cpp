// Conservative synchronisation through the backplane, with stations as
// threads of this process: a station never runs an event at or past its
// horizon, and what arrives at one instant is taken in (time, source, seq)
// order whatever the threads' timing was.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sim/clock.h"
#include "sim/timing.h"
#include "backplane/backplane.h"
#include "backplane/backplane_station.h"
#include "backplane/station_gate.h"
#include "tests/support/bounded_wait.h"

using namespace sim;

namespace {

constexpr vtime LA = timing::STATION_LOOKAHEAD;
constexpr vtime STEP = 40 * VT_US; // a port access

std::unique_ptr<backplane> make_backplane(std::uint32_t stations) {
    std::string why;
    auto bp = backplane::create(stations, LA, 600 * VT_MS, why);
    EXPECT_TRUE(bp) << why;
    bp->publish(VT_NEVER); // the bench holds nobody back here
    return bp;
}

// Station s's own end, as its process would have it.
std::unique_ptr<backplane> end_of(const backplane& bench, std::uint32_t s) {
    std::string why;
    auto view = bench.station_view(s, why);
    EXPECT_TRUE(view) << why;
    return view;
}

// A station's primitives: each one step of virtual time, the clock published after it.
void run_primitives(scheduler& s, station_gate& gate, vtime until) {
    while (s.now() < until) {
        s.advance(STEP);
        gate.published();
    }
}

void wait_until_asleep(const backplane& bp, std::uint32_t p) {
    while (!bp.asleep(p))
        std::this_thread::yield();
}

// Station 1 runs while station 2's clock is held at each instant in turn:
// it stops just short of that clock plus the lookahead, and none of its
// events ran at or past it.
TEST(backplane_sync, a_station_stops_short_of_its_horizon) {
    const bounded_wait::wait_bound bound(bounded_wait::WAIT_SECONDS,
                                         "station 1 did not reach each horizon and its end");
    auto bp = make_backplane(2);
    auto one = end_of(*bp, 1);
    auto two = end_of(*bp, 2);
    const vtime held[] = {0, 1 * VT_US, 250 * VT_US, 3 * VT_MS + 7 * VT_US, 10 * VT_MS};
    // Station 2's clock, set before it is published: never behind what station 1 has seen.
    std::atomic<vtime> holding{0};
    std::vector<std::string> late; // events that ran at or past what the horizon allowed
    std::thread station([&] {
        scheduler s(1);
        backplane_station port(*one, 1, s);
        station_alone gate(port);
        s.set_gate(&gate);
        // Events all along the way, each checking the rule when it runs.
        for (vtime t = 0; t < 12 * VT_MS; t += 13 * VT_US)
            s.at(t, [&, t] {
                vtime limit = vt_add(holding.load(), LA);
                if (t >= limit)
                    late.push_back(std::to_string(t) + " ns with the horizon at " + std::to_string(limit) + " ns");
            });
        run_primitives(s, gate, 12 * VT_MS);
    });
    for (vtime c : held) {
        holding.store(c);
        two->publish(c);
        wait_until_asleep(*bp, 1);
        vtime reached = bp->clock(1);
        EXPECT_LT(reached, c + LA) << "station 1 passed its horizon with station 2 held at " << c << " ns";
        EXPECT_GE(reached + STEP, c + LA) << "station 1 stopped a whole step early with station 2 held at " << c
                                          << " ns";
    }
    holding.store(VT_NEVER);
    two->publish_final(VT_NEVER);
    station.join();
    EXPECT_TRUE(late.empty()) << "first late event: " << late.front();
}

struct arrival {
    vtime at;
    char what;
    bool operator==(const arrival&) const = default;
};

// Stations 2 and 3 send link characters to station 1 that arrive at the same
// instants as each other and as station 1's own events. Whichever thread
// runs first and however long each dawdles, station 1 takes them in key
// order: time, then source (its own events are source 1), then each
// sender's own order.
class backplane_sync_ties : public testing::TestWithParam<int> {};

TEST_P(backplane_sync_ties, are_broken_by_time_source_and_sequence) {
    const int round = GetParam();
    const bounded_wait::wait_bound bound(bounded_wait::WAIT_SECONDS,
                                         "the three stations did not reach their ends");
    auto bp = make_backplane(3);
    std::unique_ptr<backplane> ends[] = {nullptr, end_of(*bp, 1), end_of(*bp, 2), end_of(*bp, 3)};
    const vtime T = 5 * VT_MS;
    std::vector<arrival> log;

    auto sender = [&](std::uint32_t self, const char* texts, vtime send_at, int dawdle) {
        scheduler s(self);
        backplane_station port(*ends[self], self, s);
        station_alone gate(port);
        s.set_gate(&gate);
        s.at(send_at, [&port, texts] {
            for (const char* c = texts; *c != '\0'; ++c)
                port.send_link_char(1, static_cast<std::uint8_t>(*c), *c == 'z' ? T - VT_US : T);
        });
        // Host timing differs from round to round: a sender that dawdles.
        for (int i = 0; i < dawdle; ++i)
            std::this_thread::yield();
        run_primitives(s, gate, 8 * VT_MS);
        port.halted();
    };

    std::thread receiver([&] {
        scheduler s(1);
        backplane_station port(*ends[1], 1, s);
        station_alone gate(port);
        s.set_gate(&gate);
        port.on_link_char = [&](std::uint8_t ch) { log.push_back({s.now(), static_cast<char>(ch)}); };
        s.at(T, [&] { log.push_back({s.now(), 'L'}); });
        s.at(T, [&] { log.push_back({s.now(), 'M'}); });
        run_primitives(s, gate, 10 * VT_MS);
    });
    // Each round starts the senders in another order and with other delays.
    const bool three_first = round % 2 == 1;
    std::thread first([&] {
        if (three_first)
            sender(3, "dez", 2 * VT_MS + 40 * VT_US, round * 50);
        else
            sender(2, "abc", 1 * VT_MS, round * 50);
    });
    std::thread second([&] {
        if (three_first)
            sender(2, "abc", 1 * VT_MS, 0);
        else
            sender(3, "dez", 2 * VT_MS + 40 * VT_US, 0);
    });
    first.join();
    second.join();
    receiver.join();

    const std::vector<arrival> expected = {{T - VT_US, 'z'}, {T, 'L'}, {T, 'M'}, {T, 'a'},
                                           {T, 'b'},         {T, 'c'}, {T, 'd'}, {T, 'e'}};
    std::string got;
    for (const auto& a : log)
        got += std::string(1, a.what) + "@" + std::to_string(a.at) + " ";
    EXPECT_EQ(log, expected) << "station 1 took: " << got;
}

INSTANTIATE_TEST_SUITE_P(rounds, backplane_sync_ties, testing::Range(0, 8),
                         [](const testing::TestParamInfo<int>& i) { return "round_" + std::to_string(i.param); });

} // namespace
