#pragma once
// The bench's operators: who moves the slave card's switches.
//
//  - automatic: does what the slave's message line asks, at a person's pace
//    in virtual time: all switches up a reaction time after " move all dip
//    switches to up ( on ) setting - program waiting " appears, then down one
//    by one, 1 to 6, a reaction time apart, once " turn down ( off ) the dip
//    switches one by one " appears.
//  - scripted: runs a script of steps (see below), each waiting for an
//    instant or for a text on the message line.
//  - interactive: moves the switches the user picks at the live view.
//
// All of them decide only from the slave's screen and the virtual time, so a
// run repeats exactly. The operator script is read by
// testbench/scenario/operator_script.h.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "testbench/session/bench_operator.h"
#include "testbench/scenario/operator_script.h"
#include "testbench/scenario/scenario.h"

// The slave's instructions to the operator, as its message line shows them.
inline constexpr std::string_view TEXT_SET_ALL_UP =
    " move all dip switches to up ( on ) setting - program waiting ";
inline constexpr std::string_view TEXT_TURN_DOWN_ONE_BY_ONE =
    " turn down ( off ) the dip switches one by one ";

// Follows the slave's instructions on the message line.
class automatic_operator final : public bench_operator {
public:
    explicit automatic_operator(sim::vtime reaction);
    sim::vtime lookahead() const override { return reaction_time; }
    std::vector<timed_move> look(const sim::console_model& slave_screen, sim::vtime now) override;

private:
    sim::vtime reaction_time;
    bool set_all_up_done = false;
    bool turn_down_done = false;
};

// Carries out a script of steps in order. It walks the script's own steps
// (shared with the scenario, never copied) with the number of the next one,
// and looks for each text only until it first shows: a look at a message
// line as it stood at the last look finds nothing new.
class scripted_operator final : public bench_operator {
public:
    explicit scripted_operator(operator_steps steps, sim::vtime lookahead = HAND_LOOKAHEAD);
    sim::vtime lookahead() const override { return hand_lookahead; }
    std::vector<timed_move> look(const sim::console_model& slave_screen, sim::vtime now) override;
    bool finished() const { return next_step >= steps.size(); }
    // "the operator's step 2 (after "turn dwn" 600ms down 1) was still
    // waiting for "turn dwn" on the message line": the first step whose
    // text never showed, or whose instant comes after end.
    std::string waiting(sim::vtime end) const override;

private:
    // The steps from `first` on were taken at a look whose hand acts at
    // `soonest` at the earliest: enough to say again when each acts.
    struct taking {
        std::size_t first;
        sim::vtime soonest;
    };
    void see(const std::string& message, sim::vtime now);
    // When step i acts, taken at the earliest at soonest, after the step above it at last.
    sim::vtime acts_at(const operator_steps::packed& step, sim::vtime soonest, sim::vtime last) const;

    operator_steps steps;
    std::vector<sim::vtime> first_seen; // per text: when it first stood on the message line
    std::vector<std::uint32_t> unseen;  // the texts not yet seen, in no order
    std::string last_message;           // the message line at the last look
    bool looked = false;
    std::vector<taking> takes;          // one a look that took steps
    std::size_t next_step = 0;
    sim::vtime last_instant = 0; // of the last step taken
    sim::vtime hand_lookahead;
};

// Moves the switches the user asks for at the live view. press() may come
// from another thread than look().
class interactive_operator final : public bench_operator {
public:
    explicit interactive_operator(sim::vtime lookahead = HAND_LOOKAHEAD) : hand_lookahead(lookahead) {}
    sim::vtime lookahead() const override { return hand_lookahead; }
    std::vector<timed_move> look(const sim::console_model& slave_screen, sim::vtime now) override;
    void press(switch_move move);

private:
    std::mutex lock;
    std::vector<switch_move> pressed;
    sim::vtime hand_lookahead;
};

// The operator a scenario asks for (none: one who never touches a switch).
std::unique_ptr<bench_operator> make_operator(const operator_config& config);

// A step as a line of a script says it: "after \"turn down\" 600ms down 1 2 3",
// "at 20s up all".
std::string step_text(const operator_step& step);

// The moves of one step: every switch of set_down down, of set_up up, in
// switch order, all at the instant given.
std::vector<timed_move> moves_of_step(const operator_step& step, sim::vtime at);
