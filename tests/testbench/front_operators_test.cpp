// The operators: the script's parser, and the moves the automatic and the
// scripted operator decide from a sequence of slave screens.
#include <ostream>

#include <gtest/gtest.h>

#include "tests/testbench/front_screens.h"
#include "testbench/operators/operators.h"

using namespace sim;

using namespace front_test;

namespace {

// Writes a move list as one line per move, so that a single string comparison covers times,
// switches, directions and order together. The time is divided as an integer: anything below a
// millisecond is cut off, and two moves less than that apart can read the same.
std::string moves_text(const std::vector<timed_move>& moves) {
    std::string s;
    for (const timed_move& m : moves) {
        char line[64];
        // The longest possible line fits the buffer: 20 digits for the time, 11 characters for the
        // number and 18 for the rest make 49, plus the ending zero.
        std::snprintf(line, sizeof line, "%llu ms: switch %d %s\n", static_cast<unsigned long long>(m.at / VT_MS), m.move.number,
                      m.move.down ? "down" : "up");
        s += line;
    }
    // An empty list gets a text of its own, so that a failed comparison shows plainly that no move
    // came.
    return s.empty() ? "(no move)\n" : s;
}

// --- the parser ---------------------------------------------------------

struct good_line {
    // Becomes part of the test's name through the lambda at the end of the suite, so it may hold
    // only letters, digits and underscores and must be unique among the rows.
    const char* name;
    const char* line;
    // Empty for an "at" step, which waits for no text.
    const char* wait_for;
    // An instant on the clock for an "at" step, but a delay counted from the sight of the text for
    // an "after" step.
    vtime at;
    // Switch k is bit k-1, so "down 1 2 3" gives 1 + 2 + 4 = 0x07 and "down 4" gives 0x08.
    std::uint8_t down;
    std::uint8_t up;
};

// A failing row is named, not dumped as bytes.
void PrintTo(const good_line& c, std::ostream* os) { *os << c.name; }

class script_good_lines : public testing::TestWithParam<good_line> {};

// The parser returns its error text and fills the step through the reference, so an empty string
// means success. The assertion ends the test on an error, because the fields are worth comparing
// only after a successful parse.
TEST_P(script_good_lines, read_into_a_step) {
    const good_line& c = GetParam();
    operator_step step;
    ASSERT_EQ(parse_operator_line(c.line, step), "") << "line: " << c.line;
    EXPECT_EQ(step.wait_for_message, c.wait_for);
    EXPECT_EQ(step.at, c.at) << "time in ns";
    EXPECT_EQ(step.set_down, c.down) << "switches down (bit k-1 = switch k)";
    EXPECT_EQ(step.set_up, c.up) << "switches up";
}

// The rows cover both step forms, the time units, and the places where a character changes its
// meaning: a # inside quotes belongs to the text, while outside them it starts a comment. "up all"
// sets the six low bits, 0x3F, and 3.5s must come out as exactly 3500 ms.
INSTANTIATE_TEST_SUITE_P(
    steps, script_good_lines,
    testing::Values(good_line{"at_seconds_one_up", "at 2s up 2", "", 2 * VT_S, 0, 0x02},
                    good_line{"after_text_three_down", "after \"turn down\" 500ms down 1 2 3", "turn down", 500 * VT_MS, 0x07, 0},
                    good_line{"all_up", "after \"move all\" 1s up all", "move all", VT_S, 0, 0x3F},
                    good_line{"both_ways_in_one_step", "at 3.5s down 4 up 5", "", 3500 * VT_MS, 0x08, 0x10},
                    good_line{"microseconds_and_comment", "at 250us down 6   # the last one", "", 250 * VT_US, 0x20, 0},
                    good_line{"quote_and_hash_inside_text", "after \"say \\\"hi\\\" # now\" 0ms up 1", "say \"hi\" # now", 0, 0, 0x01},
                    good_line{"tabs_and_blanks", "\tat   10ms\tdown 1  ", "", 10 * VT_MS, 0x01, 0},
                    // The longest time there is in a text, in every unit: half of what a clock counts.
                    good_line{"longest_time_in_seconds", "at 9223372036.854775807s up 1", "", VT_NEVER / 2, 0, 0x01},
                    good_line{"longest_time_in_nanoseconds", "at 9223372036854775807ns up 1", "", VT_NEVER / 2, 0, 0x01}),
    [](const testing::TestParamInfo<good_line>& i) { return std::string(i.param.name); });

struct bad_line {
    const char* name;
    const char* line;
    const char* error; // a part of the error text
};

// A failing row is named, not dumped as bytes.
void PrintTo(const bad_line& c, std::ostream* os) { *os << c.name; }

class script_bad_lines : public testing::TestWithParam<bad_line> {};

// Only a part of the error has to match, so a row can pin the words that matter and leave the rest
// free. What the step holds after an error is not checked.
TEST_P(script_bad_lines, give_a_clear_error) {
    operator_step step;
    const std::string e = parse_operator_line(GetParam().line, step);
    EXPECT_NE(e.find(GetParam().error), std::string::npos) << "line: " << GetParam().line << "\nerror: " << e;
}

// Most rows break one rule of the grammar each. The last two sit one nanosecond above the longest
// time that the good lines accept, so both sides of that limit are pinned, in seconds and in
// nanoseconds.
INSTANTIATE_TEST_SUITE_P(
    steps, script_bad_lines,
    testing::Values(bad_line{"unknown_step", "wait 2s up 1", "unknown step \"wait\""},
                    bad_line{"switch_seven", "at 1s down 7", "unknown switch \"7\" (switches are 1 to 6 or all)"},
                    bad_line{"switch_zero", "at 1s down 0", "unknown switch \"0\""},
                    bad_line{"time_without_unit", "at 2 up 1", "bad time \"2\""},
                    bad_line{"time_with_bad_unit", "at 2min up 1", "bad time \"2min\""},
                    bad_line{"no_time", "at", "at needs a time"},
                    bad_line{"no_switch_after_down", "at 1s down", "no switch after \"down\""},
                    bad_line{"switch_before_direction", "at 1s 3", "expected up or down before \"3\""},
                    bad_line{"no_move_at_all", "at 1s", "the step moves no switch"},
                    bad_line{"after_without_quotes", "after turn 1s down 1", "after needs a text in double quotes"},
                    bad_line{"unclosed_quote", "after \"turn down 1s down 1", "no closing \""},
                    bad_line{"empty_text", "after \"\" 1s down 1", "is empty"},
                    bad_line{"same_switch_both_ways", "at 1s down 2 up 2", "both up and down"},
                    bad_line{"never_with_more", "never again", "never takes nothing after it"},
                    // One nanosecond longer, written with a fraction or not, is too long in every unit alike.
                    bad_line{"time_past_the_longest_in_seconds", "at 9223372036.854775808s up 1",
                             "time \"9223372036.854775808s\" is too long: at most 9223372036.854775807s"},
                    bad_line{"time_past_the_longest_in_nanoseconds", "at 9223372036854775808ns up 1",
                             "time \"9223372036854775808ns\" is too long: at most 9223372036.854775807s"}),
    [](const testing::TestParamInfo<bad_line>& i) { return std::string(i.param.name); });

// Six lines give only two steps: comment lines and blank lines add nothing, and "never" sets a
// flag instead of adding a step.
TEST(operator_script, whole_file_with_comments_and_never) {
    const script_parse p = parse_operator_script("# the operator goes home early\n"
                                                 "\n"
                                                 "after \"move all\" 600ms up all\n"
                                                 "at 20s down 1   # one only\n"
                                                 "never\n"
                                                 "# nothing more\n");
    ASSERT_EQ(p.error, "");
    // Must stop the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.steps[0].set_up, ALL_SWITCHES);
    EXPECT_EQ(p.steps[1].at, 20 * VT_S);
    EXPECT_TRUE(p.never);
}

TEST(operator_script, errors_name_their_line) {
    EXPECT_EQ(parse_operator_script("at 1s up 1\n\nat 2s up 9\n").error, "line 3: unknown switch \"9\" (switches are 1 to 6 or all)");
    EXPECT_EQ(parse_operator_script("never\nat 2s up 1\n").error, "line 2: a step after never can never be reached");
}

// --- the operators at work ----------------------------------------------

// The slave's screen at the switch check, with the given message.
console_model waiting_screen(std::string_view message) {
    // The pieces are joined into one byte string before the screen is made from it, so screens
    // from this helper differ only in their message.
    return screen_of(board_bytes() + status_bytes(4, COMPLETED) + status_bytes(9, TESTING) + message_bytes(message, true));
}

// One operator is kept through all the looks, because it must remember which instruction it has
// already followed. The looks therefore have to stay in this order, with rising times.
TEST(automatic_operator, sets_all_up_then_turns_down_one_by_one_a_reaction_apart) {
    automatic_operator op(600 * VT_MS);
    EXPECT_EQ(op.lookahead(), 600 * VT_MS);
    const console_model before = screen_of(board_bytes() + status_bytes(4, COMPLETED));
    EXPECT_TRUE(op.look(before, 1 * VT_S).empty()) << "no instruction on row 21 yet";

    const console_model up = waiting_screen(TEXT_SET_ALL_UP);
    // All six moves share one instant, the look at 2000 ms plus the reaction of 600 ms.
    EXPECT_EQ(moves_text(op.look(up, 2 * VT_S)),
              "2600 ms: switch 1 up\n2600 ms: switch 2 up\n2600 ms: switch 3 up\n"
              "2600 ms: switch 4 up\n2600 ms: switch 5 up\n2600 ms: switch 6 up\n");
    EXPECT_TRUE(op.look(up, 2100 * VT_MS).empty()) << "the same instruction, seen again, is not followed twice";

    const console_model down = waiting_screen(TEXT_TURN_DOWN_ONE_BY_ONE);
    // Switch k moves at 3000 + k * 600 ms, so switch 6 comes at 6600 ms. The whole row of moves is
    // handed out at the first sight of the text.
    EXPECT_EQ(moves_text(op.look(down, 3 * VT_S)),
              "3600 ms: switch 1 down\n4200 ms: switch 2 down\n4800 ms: switch 3 down\n"
              "5400 ms: switch 4 down\n6000 ms: switch 5 down\n6600 ms: switch 6 down\n");
    // At 4 s most of those moves still lie ahead, yet they are not handed out a second time.
    EXPECT_TRUE(op.look(down, 4 * VT_S).empty());
}

// A near match is not enough here, whereas a scripted step is content with a part of the message,
// such as "turn down".
TEST(automatic_operator, ignores_a_message_that_only_resembles_the_instruction) {
    automatic_operator op(600 * VT_MS);
    EXPECT_TRUE(op.look(waiting_screen("move all dip switches to up"), VT_S).empty());
    EXPECT_TRUE(op.look(waiting_screen("Timeout while waiting for messages"), 2 * VT_S).empty());
}

// Steps are taken strictly in order. At 10 s the second step finds no "turn down" on the screen
// and holds back everything behind it, even the last step, whose instant has long passed.
TEST(scripted_operator, steps_wait_for_their_text_and_for_the_step_before) {
    const script_parse p = parse_operator_script("after \"move all dip switches\" 500ms up all\n"
                                                 "after \"turn down\" 500ms down 1 2 3\n"
                                                 "after \"turn down\" 2s up 2\n"
                                                 "at 1s down 6\n");
    ASSERT_EQ(p.error, "");
    scripted_operator op(p.steps);
    const console_model nothing = screen_of(board_bytes());
    EXPECT_TRUE(op.look(nothing, 0).empty());

    const console_model up = waiting_screen(TEXT_SET_ALL_UP);
    EXPECT_EQ(moves_text(op.look(up, 10 * VT_S)),
              "10500 ms: switch 1 up\n10500 ms: switch 2 up\n10500 ms: switch 3 up\n"
              "10500 ms: switch 4 up\n10500 ms: switch 5 up\n10500 ms: switch 6 up\n");

    const console_model down = waiting_screen(TEXT_TURN_DOWN_ONE_BY_ONE);
    // Switch 2 goes back up 2 s after the text first appeared; "at 1s" is
    // long past when its turn comes, and still acts no sooner than the step
    // above it.
    EXPECT_EQ(moves_text(op.look(down, 12 * VT_S)),
              "12500 ms: switch 1 down\n12500 ms: switch 2 down\n12500 ms: switch 3 down\n"
              "14000 ms: switch 2 up\n"
              "14000 ms: switch 6 down\n");
    // Finished means that every step has been taken, even though the last moves still lie 2 s
    // after this look.
    EXPECT_TRUE(op.finished());
}

// A move cannot be placed before the look that decides it, so the instant of 1 s gives way to 5000
// + 100 = 5100 ms.
TEST(scripted_operator, a_past_instant_acts_a_lookahead_after_it_comes_up) {
    operator_step late;
    late.at = VT_S;
    // Bit 5, which is switch 6.
    late.set_down = 0x20;
    scripted_operator op({late});
    const std::vector<timed_move> m = op.look(screen_of(board_bytes()), 5 * VT_S);
    EXPECT_EQ(moves_text(m), "5100 ms: switch 6 down\n");
    EXPECT_TRUE(op.finished());
}

// Both instructions are shown to make sure that neither draws a move, although the configuration
// carries a reaction time.
TEST(scripted_operator, an_empty_script_never_moves) {
    std::unique_ptr<bench_operator> op = make_operator(operator_config{operator_config::kind::none, 600 * VT_MS, {}});
    EXPECT_TRUE(op->look(waiting_screen(TEXT_SET_ALL_UP), VT_S).empty());
    EXPECT_TRUE(op->look(waiting_screen(TEXT_TURN_DOWN_ONE_BY_ONE), 100 * VT_S).empty());
}

// At the bound, the step an operator still waited to take, as its script
// says it, and what it waited for.
struct waiting_case {
    const char* name;
    operator_config::kind mode;
    const char* script;
    const char* message_seen; // on the slave's message line at 10 s
    // The time at which the run ends. A step that acts exactly then counts as done, and only a
    // later one is still waiting.
    vtime end;
    // The whole text is compared, and it is empty when no step is left waiting.
    const char* waiting;
};

void PrintTo(const waiting_case& c, std::ostream* os) { *os << c.name; }

class operator_waiting : public testing::TestWithParam<waiting_case> {};

// The looks are made for what they change inside the operator, and their moves are dropped. The
// first, at 0, takes the steps that need no text; the second, at 10 s, shows the message. Only
// then is the operator asked what is left at the end.
TEST_P(operator_waiting, names_the_step_still_waiting_at_the_end) {
    const waiting_case& c = GetParam();
    const script_parse p = parse_operator_script(c.script);
    ASSERT_EQ(p.error, "");
    std::unique_ptr<bench_operator> op = make_operator(operator_config{c.mode, 600 * VT_MS, p.steps});
    op->look(screen_of(board_bytes()), 0);
    op->look(waiting_screen(c.message_seen), 10 * VT_S);
    EXPECT_EQ(op->waiting(c.end), c.waiting);
}

// The step is written back in script form, with its quotes escaped again and its number counted
// from 1. Only the first waiting step is named: "at 1s up 6" behind the text never shown is not
// mentioned. An "after" delay counts from the look at 10 s, so 400s becomes 410 s.
INSTANTIATE_TEST_SUITE_P(
    at_the_bound, operator_waiting,
    testing::Values(
        waiting_case{"every_step_taken", operator_config::kind::scripted, "after \"move all\" 500ms up all\n", TEXT_SET_ALL_UP.data(),
                     300 * VT_S, ""},
        waiting_case{"a_text_never_shown", operator_config::kind::scripted,
                     "after \"move all\" 500ms up all\nafter \"turn dwn\" 600ms down 1 2 3\nat 1s up 6\n", TEXT_SET_ALL_UP.data(),
                     300 * VT_S,
                     "the operator's step 2 (after \"turn dwn\" 600ms down 1 2 3) was still waiting for \"turn dwn\" on the message line"},
        waiting_case{"a_quote_in_the_text", operator_config::kind::scripted, "after \"say \\\"hi\\\"\" 1500ms up all\n",
                     TEXT_SET_ALL_UP.data(), 300 * VT_S,
                     "the operator's step 1 (after \"say \\\"hi\\\"\" 1500ms up all) was still waiting for \"say \\\"hi\\\"\" on the message line"},
        waiting_case{"an_instant_after_the_end", operator_config::kind::scripted, "at 1s up all\nat 400s down 4 up 5\n",
                     TEXT_SET_ALL_UP.data(), 300 * VT_S,
                     "the operator's step 2 (at 400s down 4 up 5) was still waiting to act at 400.000000 s"},
        // Taken at two looks, the last after a run of like steps: its instant is found again as the look found it.
        waiting_case{"a_step_taken_at_a_later_look_acts_after_the_end", operator_config::kind::scripted,
                     "at 1s up 1\nat 1s up 1\nat 1s up 1\nafter \"move all\" 400s down 4\n", TEXT_SET_ALL_UP.data(),
                     300 * VT_S, "the operator's step 4 (after \"move all\" 400s down 4) was still waiting to act at 410.000000 s"},
        waiting_case{"an_instant_at_the_end", operator_config::kind::scripted, "at 300s down 4\n", TEXT_SET_ALL_UP.data(), 300 * VT_S,
                     ""},
        // It follows the slave's instructions: waiting for the next one is the slave's doing, not a step of its own.
        waiting_case{"the_automatic_operator", operator_config::kind::automatic, "", TEXT_SET_ALL_UP.data(), 300 * VT_S, ""}),
    [](const testing::TestParamInfo<waiting_case>& i) { return std::string(i.param.name); });

// A press carries no time of its own, so both moves count from the look: 2000 + 100 = 2100 ms.
// They share that instant, and only their order in the list keeps the press before the release.
// The press for switch 7 is dropped without disturbing its neighbours.
TEST(interactive_operator, presses_become_moves_a_lookahead_later) {
    interactive_operator op;
    op.press({3, true});
    op.press({7, true}); // there is no switch 7
    op.press({3, false});
    EXPECT_EQ(moves_text(op.look(screen_of(""), 2 * VT_S)), "2100 ms: switch 3 down\n2100 ms: switch 3 up\n");
    EXPECT_TRUE(op.look(screen_of(""), 3 * VT_S).empty()) << "each press is used once";
}

} // namespace
