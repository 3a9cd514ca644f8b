// The stall detector's decision, on a wall clock the test holds: a station
// has stalled when the slowest clock on the backplane moves less than a
// millisecond in longer than the allowance while the bench waits for the
// stations, standing or crawling; rounds in which the bench's own pace holds
// it back start the count again. And whom a stall is told of: the station
// whose turn it is in a process that runs both, else the station that stands;
// when that one says it waits for room on its peer's ring, both, whatever the
// writer's head says of the ring, for the head is not the reader's word. With
// a process each, a station whose process burned most of the stretch holds
// the run, whatever the clocks say; the processor time is the bench's own
// reading, and the detector reads it over the stretch alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/timing.h"
#include "testbench/session/station_failures.h"

using namespace sim;

namespace {

struct round {
    vtime slowest; // the slowest station's clock, in µs
    bool paced;    // the pace held the bench back this round
    int wall_ms;   // since the detector was made
};

struct stall_case {
    const char* name;
    std::vector<round> rounds;
    int stalls_at; // the first round that finds a stall; -1: none does
};

void PrintTo(const stall_case& c, std::ostream* os) { *os << c.name; }

class stall_detection : public testing::TestWithParam<stall_case> {};

TEST_P(stall_detection, tells_a_stuck_station_from_a_slow_one) {
    const stall_case& c = GetParam();
    const stall_detector::wall_clock::time_point start{};
    stall_detector detector(2.0, start);
    int stalled = -1;
    for (std::size_t i = 0; i < c.rounds.size() && stalled < 0; ++i) {
        const round& r = c.rounds[i];
        if (detector.stalled(r.slowest * VT_US, r.paced, start + std::chrono::milliseconds(r.wall_ms)))
            stalled = static_cast<int>(i);
    }
    EXPECT_EQ(stalled, c.stalls_at) << "with an allowance of 2 s of wall time";
}

INSTANTIATE_TEST_SUITE_P(
    cases, stall_detection,
    testing::Values(
        stall_case{"a_clock_that_moves_slowly_never_stalls",
                   {{10000, false, 0}, {11000, false, 1900}, {12000, false, 3800}},
                   -1},
        stall_case{"a_clock_that_stands_past_the_allowance",
                   {{10000, false, 0}, {10000, false, 1000}, {10000, false, 2500}},
                   2},
        stall_case{"standing_exactly_the_allowance_is_not_yet_a_stall", {{10000, false, 0}, {10000, false, 2000}}, -1},
        stall_case{"a_clock_that_never_left_zero_counts_from_the_start", {{0, false, 1000}, {0, false, 2100}}, 1},
        stall_case{"the_pace_holding_the_bench_starts_the_count_again",
                   {{10000, false, 0}, {10000, true, 1500}, {10000, false, 3000}, {10000, false, 3600}},
                   3},
        stall_case{"a_clock_that_moves_and_then_stands",
                   {{10000, false, 0}, {10000, false, 1900}, {11000, false, 2100}, {11000, false, 4000},
                    {11000, false, 4200}},
                   4},
        stall_case{"a_clock_that_crawls_under_a_millisecond_past_the_allowance",
                   {{10000, false, 0}, {10400, false, 1000}, {10999, false, 2500}},
                   2},
        stall_case{"small_steps_that_add_up_to_a_millisecond_start_the_count_again",
                   {{10000, false, 0}, {10600, false, 1000}, {11000, false, 1900}, {11900, false, 3800}},
                   -1}),
    [](const testing::TestParamInfo<stall_case>& i) { return std::string(i.param.name); });

struct burning_round {
    vtime slowest;      // in µs
    int wall_ms;        // since the detector was made
    double slave_cpu;   // the processor seconds each process has used by then
    double master_cpu;
};

struct burn_case {
    const char* name;
    std::vector<burning_round> rounds; // the last one stalls
    double slave_share;                // what burned() gives for each
    double master_share;
};

void PrintTo(const burn_case& c, std::ostream* os) { *os << c.name; }

class stall_burn : public testing::TestWithParam<burn_case> {};

// The share is the processor time from the stretch's first round that stands
// to the stall, over the wall time between them; a move starts it afresh.
TEST_P(stall_burn, reads_what_each_process_burned_in_the_stretch) {
    const burn_case& c = GetParam();
    bench_stations stations;
    for (std::uint32_t s : {1u, 2u})
        stations.emplace_back().number = s;
    const burning_round* now = nullptr;
    const stall_detector::wall_clock::time_point start{};
    stall_detector detector(2.0, start, stations, [&now](const bench_station& st) {
        return st.number == 1 ? now->slave_cpu : now->master_cpu;
    });
    bool stalled = false;
    for (const burning_round& r : c.rounds) {
        ASSERT_FALSE(stalled) << "stalled before its last round";
        now = &r;
        stalled = detector.stalled(r.slowest * VT_US, false, start + std::chrono::milliseconds(r.wall_ms));
    }
    ASSERT_TRUE(stalled);
    ASSERT_EQ(detector.burned().size(), 2u);
    EXPECT_NEAR(detector.burned()[0], c.slave_share, 1e-9);
    EXPECT_NEAR(detector.burned()[1], c.master_share, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    cases, stall_burn,
    testing::Values(
        burn_case{"from_the_first_round_that_stands",
                  {{10000, 0, 1.0, 1.0}, {10000, 500, 1.5, 1.0}, {10000, 2600, 3.6, 1.21}},
                  1.0, 0.1},
        burn_case{"a_move_starts_the_reading_afresh",
                  {{10000, 0, 0, 0}, {10000, 500, 0.1, 0}, {11000, 1000, 0.6, 0}, {11000, 1500, 0.6, 0.5},
                   {11000, 3100, 1.0, 0.5}},
                  0.25, 0},
        burn_case{"a_process_gone_is_unknown", {{10000, 0, 0, 0}, {10000, 500, 0, 0}, {10000, 2100, -1, 1.6}}, -1,
                  1.0}),
    [](const testing::TestParamInfo<burn_case>& i) { return std::string(i.param.name); });

struct standing_case {
    const char* name;
    vtime slave_from;             // where the slave's clock stood when the stretch began, in µs; it stands at 5 ms
    std::uint32_t room_wanted_on; // what the slave says it waits for room on: 0 nothing, 3 the master's ring
    std::uint64_t ring_fill;      // bytes the slave's head says lie on its ring to the master
    bool one_process;             // one host runs both
    host_step master_hosting;     // what that host says it does for the master
    std::uint32_t master_taking;  // whose ring the master says it takes from: 0 nobody, 2 the slave's
    std::uint32_t master_room;    // what the master says it waits for room on: 0 nothing, 2 the slave's ring
    std::vector<double> burned;   // the share of the stretch each process spent on the processor
    const char* told;
};

void PrintTo(const standing_case& c, std::ostream* os) { *os << c.name; }

class stall_told : public testing::TestWithParam<standing_case> {};

// The slave stands at 5 ms, the master at 8 ms, for more than 2 s of wall time.
TEST_P(stall_told, names_the_station_that_holds_the_run) {
    const standing_case& c = GetParam();
    std::string why;
    auto bp = backplane::create(2, timing::STATION_LOOKAHEAD, 600 * VT_MS, why);
    ASSERT_NE(bp, nullptr) << why;
    bench_stations stations;
    auto shared = std::make_shared<station_process>();
    for (std::uint32_t s : {1u, 2u}) {
        bench_station& st = stations.emplace_back();
        st.number = s;
        st.started = true;
        st.config.name = s == 1 ? "slave" : "master";
        st.process = c.one_process ? shared : std::make_shared<station_process>();
    }
    auto slave = bp->station_view(1, why);
    auto master = bp->station_view(2, why);
    ASSERT_TRUE(slave && master) << why;
    slave->publish(5 * VT_MS);
    master->publish(8 * VT_MS);
    slave->own_status().room_wanted_on.store(c.room_wanted_on);
    master->own_status().hosting.store(c.master_hosting);
    master->own_status().taking_from.store(c.master_taking);
    master->own_status().room_wanted_on.store(c.master_room);
    auto* head = static_cast<bp_ring_head*>(
        static_cast<void*>(slave->own_part() + bp_layout::ring_head_offset(2, 1, 2)));
    head->head.store(c.ring_fill);
    bp->horizon(); // the round's look at the clocks
    EXPECT_EQ(stalled_station(stations, *bp, c.slave_from * VT_US, 5 * VT_MS, 2.0, c.burned), c.told);
}

constexpr const char* BOTH_TOLD =
    "the slave stopped advancing at 0.005000 s of virtual time, waiting, it says, for room on its ring to the "
    "master; it last did: nothing yet; and the master reads that ring, at 0.008000 s of virtual time; it last did: "
    "nothing yet";

INSTANTIATE_TEST_SUITE_P(
    cases, stall_told,
    testing::Values(
        standing_case{"the_station_that_stands", 5000, 0, 0, false, host_step::none, 0, 0, {},
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"},
        standing_case{"the_station_that_crawls", 4900, 0, 0, false, host_step::none, 0, 0, {},
                      "the slave stopped advancing at 0.005000 s of virtual time: its clock moved 0.000100 s in "
                      "more than 2 s of wall time; it last did: nothing yet"},
        standing_case{"both_when_it_waits_on_a_ring_its_head_says_is_full", 5000, 3, STATION_RING_BYTES - 64, false,
                      host_step::none, 0, 0, {}, BOTH_TOLD},
        standing_case{"both_when_it_waits_on_a_ring_its_head_says_has_room", 5000, 3, 1024, false, host_step::none, 0,
                      0, {},
                      BOTH_TOLD},
        standing_case{"the_station_busy_in_its_turn_in_one_process", 4900, 0, 0, true, host_step::turn, 0, 0, {},
                      "the master stopped advancing at 0.008000 s of virtual time: it spent more than 2 s of wall "
                      "time in its turn, which holds the slave (one process runs them), the slowest clock moving "
                      "0.000100 s; it last did: nothing yet"},
        standing_case{"the_turn_over_the_slave_s_word_that_it_waits", 5000, 3, STATION_RING_BYTES - 64, true,
                      host_step::turn, 0, 0, {},
                      "the master stopped advancing at 0.008000 s of virtual time: it spent more than 2 s of wall "
                      "time in its turn, which holds the slave (one process runs them), the slowest clock standing "
                      "still; it last did: nothing yet"},
        standing_case{"in_its_turn_by_its_own_word_of_what_it_waits_on_and_takes", 5000, 0, 0, true, host_step::turn,
                      2, 2, {},
                      "the master stopped advancing at 0.008000 s of virtual time: it spent more than 2 s of wall "
                      "time in its turn, which holds the slave (one process runs them), the slowest clock standing "
                      "still, waiting, it says, for room on its ring to the slave, taking, it says, what the slave "
                      "sent it; it last did: nothing yet"},
        standing_case{"no_turn_in_processes_of_their_own", 5000, 0, 0, false, host_step::turn, 0, 0, {},
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"},
        standing_case{"loading_is_no_turn", 5000, 0, 0, true, host_step::loading, 0, 0, {},
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"},
        standing_case{"the_station_that_burned_over_the_one_that_stands", 5000, 0, 0, false, host_step::none, 0, 0,
                      {0.02, 0.97},
                      "the master spent more than 2 s of wall time busy at 0.008000 s of virtual time, 97% of it on "
                      "the processor, the slowest clock standing still; it last did: nothing yet"},
        standing_case{"the_burner_s_own_word_of_what_it_takes", 5000, 0, 0, false, host_step::none, 2, 0, {0.0, 0.99},
                      "the master spent more than 2 s of wall time busy at 0.008000 s of virtual time, 99% of it on "
                      "the processor, the slowest clock standing still, taking, it says, what the slave sent it; it "
                      "last did: nothing yet"},
        standing_case{"the_burner_that_says_it_waits_for_room_and_its_reader", 5000, 3, STATION_RING_BYTES - 64,
                      false, host_step::none, 0, 0, {0.99, 0.0},
                      "the slave spent more than 2 s of wall time busy at 0.005000 s of virtual time, 99% of it on "
                      "the processor, the slowest clock standing still, waiting, it says, for room on its ring to "
                      "the master; it last did: nothing yet; and the master reads that ring, at 0.008000 s of "
                      "virtual time; it last did: nothing yet"},
        standing_case{"both_that_burned_each_told_once", 5000, 3, 1024, false, host_step::none, 0, 0, {0.9, 0.9},
                      "the slave spent more than 2 s of wall time busy at 0.005000 s of virtual time, 90% of it on "
                      "the processor, the slowest clock standing still, waiting, it says, for room on its ring to "
                      "the master; it last did: nothing yet; and the master spent more than 2 s of wall time busy at "
                      "0.008000 s of virtual time, 90% of it on the processor, the slowest clock standing still; it "
                      "last did: nothing yet"},
        standing_case{"half_the_stretch_on_the_processor_is_not_busy", 5000, 0, 0, false, host_step::none, 0, 0,
                      {0.5, 0.5},
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"},
        standing_case{"a_shared_process_that_burned_outside_any_turn", 5000, 0, 0, true, host_step::none, 0, 0,
                      {0.99, 0.99},
                      "the slave stopped advancing at 0.005000 s of virtual time; it last did: nothing yet"}),
    [](const testing::TestParamInfo<standing_case>& i) { return std::string(i.param.name); });

} // namespace
