#pragma once
// Reading the operator's script: the steps of a scripted operator
// (testbench/operators/operators.h), from an --operator file or from the step
// lines of a scenario file.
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
#include <string>
#include <string_view>
#include <vector>

#include "sim/clock.h"
#include "testbench/scenario/scenario.h"

inline constexpr int SWITCH_COUNT = 6;
inline constexpr std::uint8_t ALL_SWITCHES = 0x3F;

// The soonest a hand follows what the eye saw, for the scripted and the
// interactive operator; the automatic one uses its reaction time.
inline constexpr sim::vtime HAND_LOOKAHEAD = 100 * sim::VT_MS;

// The result of reading a script: the steps, or the first error found
// ("line 3: unknown switch 7 (switches are 1 to 6 or all)").
struct script_parse {
    operator_steps steps;
    bool never = false; // the script ended with `never`
    std::string error;  // empty when the script is good
};

// Reads a whole operator script.
script_parse parse_operator_script(std::string_view text);

// Reads one line of a script into step; returns "" when the line is a step,
// "blank" for an empty or comment-only line, "never" for `never`, or an error
// text. Scenario files use it for their step lines too.
std::string parse_operator_line(std::string_view line, operator_step& step);

// The longest time a text may give, in any unit and with any fraction: half
// of what a clock can count, so that an instant and a delay added never wrap.
inline constexpr sim::vtime LONGEST_TEXT_TIME = sim::VT_NEVER / 2;

// Reads a time such as "500ms", "2s", "1.5s", "250us"; false if malformed
// or longer than LONGEST_TEXT_TIME. Digits finer than a nanosecond are dropped.
bool parse_vtime(std::string_view text, sim::vtime& out);

// The same, saying which way a text that is not a time fails.
enum class vtime_text : std::uint8_t { good, malformed, too_long };
vtime_text parse_vtime_checked(std::string_view text, sim::vtime& out);
// LONGEST_TEXT_TIME (about 292 years) as a message says it: "9223372036.854775807s".
std::string longest_time_text();

