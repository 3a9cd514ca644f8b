// The operator's hand on the slave's switches, on a backplane of the test's
// own with no station process: a move never lands in the card's past (an
// operator's not before the instant it looked plus the lookahead), the
// operator is asked once an instant, a switch the card does not have is never
// sent, and the panel shows a move only once a tick has reached it. A move
// goes on the ring only when the bench's clock brings it within the slave's
// reach, a full ring holds that clock back, and only a slave that takes
// nothing from it for the stall time is named.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "backplane/backplane.h"
#include "sim/timing.h"
#include "testbench/session/bench_station.h"
#include "testbench/session/operator_hand.h"

using namespace sim;

namespace {

constexpr vtime REACTION = 600 * VT_MS;

// Answers every look with the same moves, and counts the looks.
class fixed_operator : public bench_operator {
public:
    explicit fixed_operator(std::vector<timed_move> m) : moves(std::move(m)) {}
    vtime lookahead() const override { return REACTION; }
    std::vector<timed_move> look(const console_model&, vtime) override {
        ++looks;
        return moves;
    }
    std::vector<timed_move> moves;
    int looks = 0;
};

struct sent_move {
    vtime at; // ms
    int number;
    bool down;
};

struct panel_at {
    vtime tick; // ms
    std::uint8_t down;
};

struct hand_case {
    const char* name;
    std::vector<timed_move> answer; // the operator's to every look, `at` in ms
    std::vector<vtime> looks;       // ms
    int asked;                      // looks the operator was asked
    std::vector<sent_move> sent;    // on the slave's ring and in the trace
    std::vector<panel_at> panel;
};

void PrintTo(const hand_case& c, std::ostream* os) { *os << c.name; }

class operator_hands : public testing::TestWithParam<hand_case> {};

TEST_P(operator_hands, carry_moves_to_the_card_never_into_its_past) {
    const hand_case& c = GetParam();
    std::string why;
    std::unique_ptr<backplane> bp = backplane::create(2, timing::STATION_LOOKAHEAD, REACTION, why);
    ASSERT_NE(bp, nullptr) << why;
    std::vector<timed_move> answer = c.answer;
    for (auto& m : answer)
        m.at *= VT_MS;
    fixed_operator op(answer);
    bench_station slave;
    slave.number = 1;
    slave.started = true;
    slave.config.switches_down = 0x01;
    trace_log trace;
    operator_hand hand(op, *bp, slave, REACTION, trace);
    console_model screen;
    for (vtime t : c.looks)
        hand.look(screen, t * VT_MS);
    EXPECT_EQ(hand.send_due(10 * VT_S), 10 * VT_S) << "the ring has room for every move";

    EXPECT_EQ(op.looks, c.asked) << "looks the operator was asked";
    std::vector<sent_move> sent;
    bp_message head{};
    std::uint8_t payload[BP_MAX_PAYLOAD];
    std::unique_ptr<backplane> slave_end = bp->station_view(slave.number, why);
    ASSERT_NE(slave_end, nullptr) << why;
    while (slave_end->receive(BENCH, head, payload)) {
        EXPECT_EQ(head.kind, bp_kind::switch_move);
        sent.push_back({head.at, payload[0], payload[1] != 0});
    }
    ASSERT_EQ(sent.size(), c.sent.size()) << "moves on the slave's ring";
    ASSERT_EQ(trace.size(), c.sent.size()) << "moves in the trace";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].at, c.sent[i].at * VT_MS) << "move " << i << " of switch " << sent[i].number;
        EXPECT_EQ(sent[i].number, c.sent[i].number) << "move " << i;
        EXPECT_EQ(sent[i].down, c.sent[i].down) << "move " << i << " of switch " << sent[i].number;
        EXPECT_EQ(trace[i].at, sent[i].at) << "the trace has move " << i << " at another instant";
        EXPECT_EQ(trace[i].source, BENCH);
    }
    for (const auto& p : c.panel)
        EXPECT_EQ(hand.panel_at(p.tick * VT_MS), p.down) << "switches down at the tick of " << p.tick << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    cases, operator_hands,
    testing::Values(
        hand_case{"a_move_asked_too_soon_lands_a_lookahead_after_the_look",
                  {{50, {3, true}}}, {100}, 1, {{700, 3, true}}, {}},
        hand_case{"a_move_asked_for_later_lands_when_asked", {{900, {3, true}}}, {100}, 1, {{900, 3, true}}, {}},
        hand_case{"the_operator_is_asked_once_an_instant", {{0, {2, true}}}, {100, 100, 90, 110}, 2,
                  {{700, 2, true}, {710, 2, true}}, {}},
        hand_case{"a_switch_the_card_does_not_have_is_never_sent", {{0, {0, true}}, {0, {7, true}}, {0, {6, false}}},
                  {100}, 1, {{700, 6, false}}, {}},
        hand_case{"moves_asked_out_of_order_go_out_in_instant_order", {{900, {3, true}}, {800, {1, false}}}, {100}, 1,
                  {{800, 1, false}, {900, 3, true}}, {{850, 0x00}, {900, 0x04}}},
        hand_case{"moves_of_one_instant_keep_the_order_they_were_made_in",
                  {{900, {3, true}}, {900, {3, true}}, {900, {1, false}}, {900, {3, true}}, {800, {2, true}}}, {100}, 1,
                  {{800, 2, true}, {900, 3, true}, {900, 3, true}, {900, 1, false}, {900, 3, true}}, {{900, 0x06}}},
        hand_case{"a_move_asked_late_for_a_queued_instant_goes_after_its_moves",
                  {{900, {3, true}}, {1000, {4, true}}, {900, {3, true}}, {900, {5, true}}}, {100}, 1,
                  {{900, 3, true}, {900, 3, true}, {900, 5, true}, {1000, 4, true}}, {{950, 0x15}, {1000, 0x1D}}},
        hand_case{"the_panel_shows_a_move_once_a_tick_reaches_it", {{0, {2, true}}, {800, {1, false}}}, {100}, 1,
                  {{700, 2, true}, {800, 1, false}},
                  {{690, 0x01}, {700, 0x03}, {790, 0x03}, {800, 0x02}, {2000, 0x02}}}),
    [](const testing::TestParamInfo<hand_case>& i) { return std::string(i.param.name); });

// One round of the bench: the slave takes `take` moves, then the bench sends
// what falls due before publishing `clock`.
struct flow_round {
    int take;
    vtime clock;        // ms
    vtime reached;      // ms: the clock the hand lets the bench publish
    std::size_t traced; // moves sent (and traced) so far
    const char* breach; // what the slave is found to have done, "" nothing
};

struct flow_case {
    const char* name;
    std::size_t moves; // all at 700 ms
    double patience;   // wall seconds
    std::vector<flow_round> rounds;
};

void PrintTo(const flow_case& c, std::ostream* os) { *os << c.name; }

class operator_hand_flow : public testing::TestWithParam<flow_case> {};

TEST_P(operator_hand_flow, sends_moves_as_they_fall_due_and_waits_for_room) {
    const flow_case& c = GetParam();
    std::string why;
    std::unique_ptr<backplane> bp = backplane::create(2, timing::STATION_LOOKAHEAD, REACTION, why);
    ASSERT_NE(bp, nullptr) << why;
    std::unique_ptr<backplane> slave_end = bp->station_view(1, why);
    ASSERT_NE(slave_end, nullptr) << why;
    fixed_operator op({});
    bench_station slave;
    slave.number = 1;
    slave.started = true;
    trace_log trace;
    operator_hand hand(op, *bp, slave, REACTION, trace, c.patience);
    for (std::size_t i = 0; i < c.moves; ++i)
        hand.move({700 * VT_MS, {static_cast<int>(i % 6 + 1), i % 2 == 0}}, 0);

    bp_message head{};
    std::uint8_t payload[BP_MAX_PAYLOAD];
    for (std::size_t r = 0; r < c.rounds.size(); ++r) {
        const flow_round& round = c.rounds[r];
        for (int k = 0; k < round.take; ++k)
            ASSERT_TRUE(slave_end->receive(BENCH, head, payload)) << "round " << r << ": a move to take";
        EXPECT_EQ(hand.send_due(round.clock * VT_MS), round.reached * VT_MS) << "round " << r;
        EXPECT_EQ(trace.size(), round.traced) << "round " << r;
        const bp_breach* found = bp->breach();
        if (*round.breach == '\0') {
            EXPECT_EQ(found, nullptr) << "round " << r << ": " << found->what;
        } else {
            ASSERT_NE(found, nullptr) << "round " << r << ": the slave is not named";
            EXPECT_EQ(found->who, 1u);
            EXPECT_EQ(found->what, round.breach) << "round " << r;
        }
    }
}

constexpr std::size_t RING_MOVES = STATION_RING_BYTES / bp_record_bytes(2);

INSTANTIATE_TEST_SUITE_P(
    cases, operator_hand_flow,
    testing::Values(
        // It may still arrive at 700 ms when sent after the clock 100 ms is published.
        flow_case{"a_move_waits_until_the_clock_brings_it_within_reach", 1, 10.0,
                  {{0, 100, 100, 0, ""}, {0, 101, 101, 1, ""}}},
        flow_case{"a_full_ring_holds_the_clock_short_of_the_unsent_move", RING_MOVES + 2, 10.0,
                  {{0, 5000, 100, RING_MOVES, ""}, {1, 5000, 100, RING_MOVES + 1, ""},
                   {1, 5000, 5000, RING_MOVES + 2, ""}}},
        flow_case{"a_slave_that_keeps_taking_is_never_named", RING_MOVES + 3, 0.0,
                  {{0, 5000, 100, RING_MOVES, ""}, {1, 5000, 100, RING_MOVES + 1, ""},
                   {1, 5000, 100, RING_MOVES + 2, ""}, {1, 5000, 5000, RING_MOVES + 3, ""}}},
        flow_case{"a_slave_that_takes_nothing_is_named", RING_MOVES + 1, 0.0,
                  {{0, 5000, 100, RING_MOVES, ""},
                   {0, 5000, 5000, RING_MOVES + 1,
                    "left its ring from the bench full (65536 bytes) and took nothing from it for 0 s of wall time: "
                    "it takes nothing the bench sends"}}}),
    [](const testing::TestParamInfo<flow_case>& i) { return std::string(i.param.name); });

} // namespace
