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
// run repeats exactly.
//
// The operator script, one step per line ('#' starts a comment):
//
//     at 2s up 2                          at 2 s of virtual time, switch 2 up
//     after "turn down" 500ms down 1 2 3  500 ms after the message line first
//                                         showed "turn down": 1, 2, 3 down
//     after "move all" 1s up all          all six switches up
//     at 3.5s down 4 up 5                 one step may move both ways
//     never                               the operator stops here for good
//
// Times are a number with a unit: ns, us, ms or s. Switches are 1 to 6 or
// `all`. Steps run in order: a step never acts before the one above it, and
// one whose instant is already past when its turn comes acts as soon as a
// hand can (the operator's lookahead later). The text of
// `after` is matched anywhere on the message line (row 21), in double
// quotes; \" and \\ stand for a quote and a backslash.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "testbench/bench_operator.h"
#include "testbench/scenario.h"

// The slave's instructions to the operator, as its message line shows them.
inline constexpr std::string_view TEXT_SET_ALL_UP =
    " move all dip switches to up ( on ) setting - program waiting ";
inline constexpr std::string_view TEXT_TURN_DOWN_ONE_BY_ONE =
    " turn down ( off ) the dip switches one by one ";

inline constexpr int SWITCH_COUNT = 6;
inline constexpr std::uint8_t ALL_SWITCHES = 0x3F;

// The soonest a hand follows what the eye saw, for the scripted and the
// interactive operator; the automatic one uses its reaction time.
inline constexpr vtime HAND_LOOKAHEAD = 100 * VT_MS;

// The result of reading a script: the steps, or the first error found
// ("line 3: unknown switch 7 (switches are 1 to 6 or all)").
struct script_parse {
    std::vector<operator_step> steps;
    bool never = false; // the script ended with `never`
    std::string error;  // empty when the script is good
};

// Reads a whole operator script.
script_parse parse_operator_script(std::string_view text);

// Reads one line of a script into step; returns "" when the line is a step,
// "blank" for an empty or comment-only line, "never" for `never`, or an error
// text. Scenario files use it for their step lines too.
std::string parse_operator_line(std::string_view line, operator_step& step);

// Reads a time such as "500ms", "2s", "1.5s", "250us"; false if malformed.
bool parse_vtime(std::string_view text, vtime& out);

// Follows the slave's instructions on the message line.
class automatic_operator final : public bench_operator {
public:
    explicit automatic_operator(vtime reaction);
    vtime lookahead() const override { return reaction_time; }
    std::vector<timed_move> look(const console_model& slave_screen, vtime now) override;

private:
    vtime reaction_time;
    bool set_all_up_done = false;
    bool turn_down_done = false;
};

// Carries out a script of steps in order.
class scripted_operator final : public bench_operator {
public:
    explicit scripted_operator(std::vector<operator_step> steps, vtime lookahead = HAND_LOOKAHEAD);
    vtime lookahead() const override { return hand_lookahead; }
    std::vector<timed_move> look(const console_model& slave_screen, vtime now) override;
    bool finished() const { return next_step >= steps.size(); }

private:
    std::vector<operator_step> steps;
    std::vector<vtime> first_seen; // per step: when its text first stood on the message line
    std::size_t next_step = 0;
    vtime last_instant = 0; // of the last step taken
    vtime hand_lookahead;
};

// Moves the switches the user asks for at the live view. press() may come
// from another thread than look().
class interactive_operator final : public bench_operator {
public:
    explicit interactive_operator(vtime lookahead = HAND_LOOKAHEAD) : hand_lookahead(lookahead) {}
    vtime lookahead() const override { return hand_lookahead; }
    std::vector<timed_move> look(const console_model& slave_screen, vtime now) override;
    void press(switch_move move);

private:
    std::mutex lock;
    std::vector<switch_move> pressed;
    vtime hand_lookahead;
};

// The operator a scenario asks for (none: one who never touches a switch).
std::unique_ptr<bench_operator> make_operator(const operator_config& config);

// The moves of one step: every switch of set_down down, of set_up up, in
// switch order, all at the instant given.
std::vector<timed_move> moves_of_step(const operator_step& step, vtime at);
