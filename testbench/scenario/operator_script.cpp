/*
 * Turns the text of an operator script into a list of timed switch moves, or into one error
 * message that names the line. The whole text is checked first, then cut into lines; each line is
 * split into words, and the words are read from left to right as a step kind, a time and switch
 * moves. Times are read into whole nanoseconds under a fixed upper bound. The line parser reports
 * through its returned string, which carries two marker words besides error texts, and the script
 * loop has to sort these out in order.
 */
#include "testbench/scenario/operator_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "faults/words.h"
#include "testbench/scenario/input_text.h"

using namespace sim;

namespace {

// Splits a line into words; a word in double quotes keeps its blanks and
// loses its quotes. was_quoted[i] says the word was quoted. Stops at '#' outside
// quotes. Returns an error text or "".
std::string split_words(std::string_view line, std::vector<std::string>& words, std::vector<bool>& was_quoted) {
    // A quote opens a quoted word only where a word begins: ab"c is one plain word with the quote
    // in it, while "a"b gives two words, a and b.
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_blank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes a quote or another backslash; before any other character it
                // stays in the word as typed.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    c = line[i++];
                word.push_back(c);
            }
            if (!closed)
                return "a quoted text has no closing \"";
            // Pushed even when empty, so the caller can tell "" from a word that is not there.
            // Both vectors grow together, which keeps their indexes in step.
            words.push_back(word);
            was_quoted.push_back(true);
            continue;
        }
        while (i < line.size() && !is_blank(line[i]) && line[i] != '#')
            word.push_back(line[i++]);
        words.push_back(word);
        was_quoted.push_back(false);
    }
    return "";
}

} // namespace

// Splits the text into a number and a unit suffix and computes in integers, so no rounding of a
// double comes in. A number without a unit matches no entry and is malformed. out is written only
// when the result is good.
vtime_text parse_vtime_checked(std::string_view text, vtime& out) {
    struct unit {
        std::string_view name;
        vtime scale;
    };
    static constexpr unit units[] = {{"ns", VT_NS}, {"us", VT_US}, {"ms", VT_MS}, {"s", VT_S}};
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.'))
        ++digits;
    const std::string_view number = text.substr(0, digits);
    const std::string_view suffix = text.substr(digits);
    if (number.empty() || number.front() == '.' || number.back() == '.')
        return vtime_text::malformed;
    for (const unit& u : units) {
        if (suffix != u.name)
            continue;
        const std::size_t dot = number.find('.');
        const std::string_view whole = number.substr(0, dot);
        const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
        if (fraction.find('.') != std::string_view::npos)
            return vtime_text::malformed;
        std::uint64_t w = 0;
        const auto r = std::from_chars(whole.data(), whole.data() + whole.size(), w);
        if (r.ec == std::errc::result_out_of_range)
            return vtime_text::too_long;
        if (r.ec != std::errc{})
            return vtime_text::malformed;
        // Compared by division, because the product on the next step could wrap before a check on
        // it could notice.
        if (w > LONGEST_TEXT_TIME / u.scale)
            return vtime_text::too_long;
        vtime result = w * u.scale;
        vtime place = u.scale;
        // Each digit is worth a tenth of the one before: 1.5us is 1000 + 5 * 100 = 1500 ns. For
        // 1.2345us place runs 100, 10, 1, 0, so the 5 is cut off and not rounded, giving 1234 ns.
        for (const char c : fraction) {
            place /= 10;
            if (place == 0)
                break; // finer than a nanosecond: dropped
            result += static_cast<vtime>(c - '0') * place;
        }
        if (result > LONGEST_TEXT_TIME)
            return vtime_text::too_long; // the whole part fits, the fraction takes it past
        out = result;
        return vtime_text::good;
    }
    return vtime_text::malformed;
}

bool parse_vtime(std::string_view text, vtime& out) { return parse_vtime_checked(text, out) == vtime_text::good; }

std::string longest_time_text() {
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%09llus", static_cast<unsigned long long>(LONGEST_TEXT_TIME / VT_S),
                  static_cast<unsigned long long>(LONGEST_TEXT_TIME % VT_S));
    return text;
}

// Returns "" for a step, "blank" for a line with no words, "never" for the closing line, and
// otherwise an error text. A caller must test for the two markers before it takes a non-empty
// result as an error. step is assigned only on "", so it keeps its old value in the other cases.
std::string parse_operator_line(std::string_view line, operator_step& step) {
    std::vector<std::string> words;
    std::vector<bool> was_quoted;
    if (std::string e = split_words(line, words, was_quoted); !e.empty())
        return e;
    if (words.empty())
        return "blank";
    if (was_quoted[0])
        return "a step starts with at, after or never, not with " + quote(words[0]);
    if (words[0] == "never") {
        if (words.size() > 1)
            return "never takes nothing after it, but " + quote(words[1]) + " follows";
        return "never";
    }

    operator_step s;
    // Index of the next unread word. For after "turn down" 500ms down 1 it moves to 2, where the
    // time stands; for at the time is word 1.
    std::size_t i = 1;
    if (words[0] == "at") {
        // at TIME moves
    } else if (words[0] == "after") {
        if (i >= words.size() || !was_quoted[i])
            return "after needs a text in double quotes, as in: after \"turn down\" 500ms down 1";
        if (words[i].empty())
            return "the text after \"after\" is empty";
        s.wait_for_message = words[i];
        ++i;
    } else {
        return "unknown step " + quote(words[0]) + did_you_mean(words[0], {"at", "after", "never"}) +
               " (a step is at, after or never)";
    }
    if (i >= words.size())
        return words[0] + " needs a time, as in 500ms or 2s";
    if (was_quoted[i])
        return "bad time " + quote(words[i]) + " (a number with ns, us, ms or s, as in 500ms or 2s, without quotes)";
    switch (parse_vtime_checked(words[i], s.at)) {
    case vtime_text::good:
        break;
    case vtime_text::too_long:
        return "time " + quote(words[i]) + " is too long: at most " + longest_time_text();
    case vtime_text::malformed:
        return "bad time " + quote(words[i]) + " (a number with ns, us, ms or s, as in 500ms or 2s)";
    }
    ++i;

    // Points at the mask that the switch words now fill, and is null until the first up or down.
    // any_switch tells whether the latest up or down has had a switch yet.
    std::uint8_t* target = nullptr;
    bool any_switch = false;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A quoted "down" is not a direction; it goes on to the checks below and is refused there.
        if (!was_quoted[i] && (w == "down" || w == "up")) {
            if (target != nullptr && !any_switch)
                return "no switch after " + quote(target == &s.set_down ? "down" : "up");
            target = w == "down" ? &s.set_down : &s.set_up;
            any_switch = false;
            continue;
        }
        if (target == nullptr)
            return "expected up or down before " + quote(w);
        std::uint8_t bits = 0;
        if (!was_quoted[i] && w == "all") {
            bits = ALL_SWITCHES;
        } else if (!was_quoted[i] && w.size() == 1 && w[0] >= '1' && w[0] <= '6') {
            // Switch 1 is bit 0, so down 1 2 up 3 gives set_down 0x03 and set_up 0x04. Naming a
            // switch twice in the same direction changes nothing.
            bits = static_cast<std::uint8_t>(1u << (w[0] - '1'));
        } else {
            return "unknown switch " + quote(w) + " (switches are 1 to 6 or all)";
        }
        *target = static_cast<std::uint8_t>(*target | bits);
        any_switch = true;
    }
    if (target == nullptr)
        return "the step moves no switch (add up or down and the switches, as in down 1 2)";
    // The check inside the loop runs only when another direction follows; this one catches a
    // direction that ends the line, as in down 1 up.
    if (!any_switch)
        return "no switch after " + quote(target == &s.set_down ? "down" : "up");
    // Tested after all words are read, since the two directions may come in either order and more
    // than once: down all up 1 is refused here.
    if ((s.set_down & s.set_up) != 0)
        return "a switch is moved both up and down in one step";
    step = s;
    return "";
}

script_parse parse_operator_script(std::string_view text) {
    script_parse result;
    if (std::string e = input_text_problem(text); !e.empty()) {
        result.error = e;
        return result;
    }
    text = skip_bom(text);
    int number = 0;
    // A line like the one above it is the same step: a generated script
    // says one thing many times, and is read at the pace of its distinct lines.
    std::string_view last_line;
    operator_step last_step;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before anything can skip the line, so blank and repeated lines keep the numbers
        // in error messages true to the file.
        ++number;
        // After never the shortcut is off, so that a repeated step still reaches the error below.
        // Blank lines leave last_line alone, so a repeat is also found across them.
        if (!result.steps.empty() && !result.never && line == last_line) {
            result.steps.push_back(last_step);
            continue;
        }
        operator_step step;
        const std::string e = parse_operator_line(line, step);
        if (e == "blank")
            continue;
        // Comes after the blank test and before the others: blank lines and comments may follow
        // never, but a second never or a faulty line gets this message.
        if (result.never) {
            result.error = "line " + std::to_string(number) + ": a step after never can never be reached";
            return result;
        }
        if (e == "never") {
            result.never = true;
            continue;
        }
        if (!e.empty()) {
            result.error = "line " + std::to_string(number) + ": " + e;
            return result;
        }
        result.steps.push_back(step);
        last_line = line;
        last_step = step;
    }
    return result;
}
