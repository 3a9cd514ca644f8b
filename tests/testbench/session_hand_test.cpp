// The operator's hand on the slave's switches, on a backplane of the test's
// own with no station process: a move never lands in the card's past (an
// operator's not before the instant it looked plus the lookahead), the
// operator is asked once an instant, a switch the card does not have is never
// sent, and the panel shows a move only once a tick has reached it.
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
    std::vector<trace_record> trace;
    operator_hand hand(op, *bp, slave, REACTION, trace);
    console_model screen;
    for (vtime t : c.looks)
        hand.look(screen, t * VT_MS);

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
        hand_case{"the_panel_shows_a_move_once_a_tick_reaches_it", {{0, {2, true}}, {800, {1, false}}}, {100}, 1,
                  {{700, 2, true}, {800, 1, false}},
                  {{690, 0x01}, {700, 0x03}, {790, 0x03}, {800, 0x02}, {2000, 0x02}}}),
    [](const testing::TestParamInfo<hand_case>& i) { return std::string(i.param.name); });

} // namespace
