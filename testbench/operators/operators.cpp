/*
 * Decides when each of the slave's six switches moves and which way. A look() gets the slave's
 * screen and the virtual time and returns moves with their instants, at least the operator's
 * lookahead after now. One operator answers two texts on the message line, one works through a
 * script and stops at a step whose text has not yet been seen, and one hands over what press() has
 * queued. The scripted one also notes from which step on each soonest instant held, so that
 * waiting() can work out afterwards which step was left over.
 */
#include "testbench/operators/operators.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

#include "testbench/reports/reports.h"
#include "testbench/reports/verdicts.h"

using namespace sim;

namespace {

// A time as a script writes it, in the largest unit that keeps it exact.
std::string script_time(vtime t) {
    // Tries the units from the largest down: 2000 ms gives "2s", while 1500 ms is no whole number
    // of seconds and gives "1500ms". Zero divides by the first unit and gives "0s".
    for (const auto& [unit, name] : {std::pair{VT_S, "s"}, std::pair{VT_MS, "ms"}, std::pair{VT_US, "us"}})
        if (t % unit == 0)
            return std::to_string(t / unit) + name;
    return std::to_string(t) + "ns";
}

// " down 1 2 3", " up all"
std::string switches_text(const char* way, std::uint8_t set) {
    // Bit k - 1 stands for switch k, so 0x07 is switches 1 to 3. An empty set adds nothing, and a
    // step that moves one way names only that way.
    if (set == 0)
        return "";
    if (set == ALL_SWITCHES)
        return std::string(" ") + way + " all";
    std::string text = std::string(" ") + way;
    for (int k = 1; k <= SWITCH_COUNT; ++k)
        if ((set & (1u << (k - 1))) != 0)
            text += " " + std::to_string(k);
    return text;
}

// In double quotes, with \" and \\ for a quote and a backslash, as the script has it.
std::string script_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string step_text(const operator_step& step) {
    // step.at has two meanings: an instant when the step waits for no text, else the delay after
    // the text was first seen.
    const std::string when = step.wait_for_message.empty() ? "at " + script_time(step.at)
                                                           : "after " + script_quoted(step.wait_for_message) + " " + script_time(step.at);
    return when + switches_text("down", step.set_down) + switches_text("up", step.set_up);
}

std::vector<timed_move> moves_of_step(const operator_step& step, vtime at) {
    std::vector<timed_move> moves;
    for (int k = 1; k <= SWITCH_COUNT; ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << (k - 1));
        // The flag in a move is true for down. A switch in both sets gets both moves, down first.
        if ((step.set_down & bit) != 0)
            moves.push_back({at, {k, true}});
        if ((step.set_up & bit) != 0)
            moves.push_back({at, {k, false}});
    }
    return moves;
}

// --- automatic ----------------------------------------------------------

automatic_operator::automatic_operator(vtime reaction) : reaction_time(reaction > 0 ? reaction : HAND_LOOKAHEAD) {}

std::vector<timed_move> automatic_operator::look(const console_model& slave_screen, vtime now) {
    std::vector<timed_move> moves;
    const std::string message = screen_row(slave_screen, MESSAGE_ROW);
    // The text stays on the line over many looks; the flag makes the operator answer it once.
    if (!set_all_up_done && message.find(TEXT_SET_ALL_UP) != std::string::npos) {
        set_all_up_done = true;
        operator_step all_up;
        all_up.set_up = ALL_SWITCHES;
        moves = moves_of_step(all_up, now + reaction_time);
    }
    if (!turn_down_done && message.find(TEXT_TURN_DOWN_ONE_BY_ONE) != std::string::npos) {
        turn_down_done = true;
        // With a reaction of 500 ms and the text seen at 10 s, switch 1 goes down at 10.5 s and
        // switch 6 at 13 s.
        for (int k = 1; k <= SWITCH_COUNT; ++k)
            moves.push_back({now + static_cast<vtime>(k) * reaction_time, {k, true}});
    }
    return moves;
}

// --- scripted -----------------------------------------------------------

scripted_operator::scripted_operator(operator_steps script, vtime lookahead)
    : steps(std::move(script)), first_seen(steps.text_count() + 1, VT_NEVER),
      hand_lookahead(lookahead > 0 ? lookahead : HAND_LOOKAHEAD) {
    // Texts are numbered from 1, as 0 marks a step without one; hence the spare entry in
    // first_seen. Counting down to 1 ends the loop before the unsigned t could wrap.
    for (std::size_t t = steps.text_count(); t >= 1; --t)
        unseen.push_back(static_cast<std::uint32_t>(t));
}

// A text first seen at now stays seen: a step that waits for it acts a delay
// after now, whenever its turn comes.
void scripted_operator::see(const std::string& message, vtime now) {
    // An unchanged line cannot show a new text. looked keeps an empty first line from passing for
    // one already searched.
    if (looked && message == last_message)
        return;
    looked = true;
    last_message = message;
    for (std::size_t k = 0; k < unseen.size();) {
        if (message.find(steps.text(unseen[k])) == std::string::npos) {
            ++k;
            continue;
        }
        first_seen[unseen[k]] = now;
        // The last entry fills the gap, so k stays and that entry is tested next.
        unseen[k] = unseen.back();
        unseen.pop_back();
    }
}

// The latest of three instants. A text seen at 4 s with a delay of 500 ms gives 4.5 s, but if the
// step's turn comes with soonest at 6.1 s, it acts then. The step's text must have been seen
// already.
vtime scripted_operator::acts_at(const operator_steps::packed& step, vtime soonest, vtime last) const {
    const vtime when = step.text != 0 ? first_seen[step.text] + step.at : step.at;
    return std::max({when, soonest, last});
}

std::vector<timed_move> scripted_operator::look(const console_model& slave_screen, vtime now) {
    std::vector<timed_move> moves;
    if (finished())
        return moves;
    // Looks for the texts of later steps too, so one that shows briefly before its step's turn is
    // not missed.
    see(screen_row(slave_screen, MESSAGE_ROW), now);
    const vtime soonest = now + hand_lookahead;
    while (!finished()) {
        const operator_steps::packed& step = steps.step(next_step);
        // Stops here and does not skip ahead, which keeps the steps in order.
        if (step.text != 0 && first_seen[step.text] == VT_NEVER)
            break;
        const vtime when = acts_at(step, soonest, last_instant);
        for (int k = 1; k <= SWITCH_COUNT; ++k) {
            const auto bit = static_cast<std::uint8_t>(1u << (k - 1));
            if ((step.set_down & bit) != 0)
                moves.push_back({when, {k, true}});
            if ((step.set_up & bit) != 0)
                moves.push_back({when, {k, false}});
        }
        // One entry for each run of steps with the same soonest instant, enough for waiting() to
        // repeat the reckoning.
        if (takes.empty() || takes.back().soonest != soonest)
            takes.push_back({next_step, soonest});
        last_instant = when;
        ++next_step;
    }
    return moves;
}

std::string scripted_operator::waiting(vtime end) const {
    // The first step taken that acts after end, its instant found again as
    // look() found it; else the first not taken that waits for a text or
    // acts after end.
    std::size_t i = 0;
    vtime at = VT_NEVER, last = 0;
    for (std::size_t k = 0; k < takes.size() && at == VT_NEVER; ++k) {
        // A batch ends where the next begins, the last one at next_step.
        const std::size_t to = k + 1 < takes.size() ? takes[k + 1].first : next_step;
        for (i = takes[k].first; i < to; ++i) {
            last = acts_at(steps.step(i), takes[k].soonest, last);
            if (last > end) {
                at = last;
                break;
            }
        }
    }
    if (at == VT_NEVER) {
        for (i = next_step; i < steps.size(); ++i) {
            const operator_steps::packed& s = steps.step(i);
            // A step at an instant up to end is passed over, as it was not what held the script
            // back.
            if (s.text != 0 || s.at > end) {
                at = s.at;
                break;
            }
        }
        if (i >= steps.size())
            return "";
    }
    const operator_step s = steps[i];
    const std::string step = "the operator's step " + std::to_string(i + 1) + " (" + step_text(s) + ")";
    // A step already taken has seen its text and waits only for its instant.
    if (i >= next_step && !s.wait_for_message.empty())
        return step + " was still waiting for " + script_quoted(s.wait_for_message) + " on the message line";
    return step + " was still waiting to act at " + format_duration(at);
}

// --- interactive --------------------------------------------------------

std::vector<timed_move> interactive_operator::look(const console_model&, vtime now) {
    std::vector<switch_move> taken;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Empties the queue under the lock; a key pressed from now on goes to the next look.
        taken.swap(pressed);
    }
    std::vector<timed_move> moves;
    moves.reserve(taken.size());
    for (const switch_move& m : taken)
        moves.push_back({now + hand_lookahead, m});
    return moves;
}

void interactive_operator::press(switch_move move) {
    // A number outside 1 to 6 is dropped without a word.
    if (move.number < 1 || move.number > SWITCH_COUNT)
        return;
    const std::lock_guard<std::mutex> hold(lock);
    pressed.push_back(move);
}

std::unique_ptr<bench_operator> make_operator(const operator_config& config) {
    switch (config.mode) {
    case operator_config::kind::automatic:
        return std::make_unique<automatic_operator>(config.reaction);
    case operator_config::kind::scripted:
        return std::make_unique<scripted_operator>(config.script);
    case operator_config::kind::interactive:
        return std::make_unique<interactive_operator>();
    case operator_config::kind::none:
        break;
    }
    // An empty script is finished from the start, so this operator never returns a move.
    return std::make_unique<scripted_operator>(operator_steps{});
}
