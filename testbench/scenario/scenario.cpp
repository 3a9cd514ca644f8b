/*
 * Builds a scenario from text: it starts from the default pair of stations, applies one line after
 * another and stops at the first error. The built-in scenarios are short texts that go through the
 * same parser. A fault is first read into a placement and then placed, which checks it against the
 * stations and the slots still free. Each line acts on the scenario as the lines above left it, so
 * a station must be added before a fault can name it. The helpers that read or apply a line return
 * an error text, which is empty when all went well.
 */
#include "testbench/scenario/scenarios.h"

#include <charconv>
#include <utility>

#include "backplane/backplane.h"
#include "faults/fault_text.h"
#include "faults/number_text.h"
#include "faults/words.h"
#include "testbench/scenario/input_text.h"
#include "testbench/scenario/operator_script.h"

using namespace sim;

namespace {

// The slave starts with some switches down, so that the operator's moves
// show; the master sits at address 1. Both are machines of type 0.
constexpr std::uint8_t DEFAULT_SLAVE_SWITCHES = 0x2A;
// Bit k-1 stands for switch k: 0x01 is switch 1 down, and 0x2A above is switches 2, 4 and 6 down.
constexpr std::uint8_t DEFAULT_MASTER_SWITCHES = 0x01;

// An empty text is allowed and leaves the default stations as they are.
struct builtin {
    std::string_view name;
    std::string_view description;
    std::string_view text; // a scenario file, applied to the default scenario
};

// Each is a scenario file, so the built-ins and the files mean the same.
constexpr builtin BUILTINS[] = {
    {"default", "two healthy machines, one cable, the automatic operator", ""},
    {"switches-at-once", "the operator turns three switches down at once, then the other three",
     "after \"move all dip switches\" 600ms up all\n"
     "after \"turn down\" 600ms down 1 2 3\n"
     "after \"turn down\" 1200ms down 4 5 6\n"},
    {"switch-back-up", "the operator turns switch 2 back up before going on",
     "after \"move all dip switches\" 600ms up all\n"
     "after \"turn down\" 600ms down 1\n"
     "after \"turn down\" 1200ms down 2\n"
     "after \"turn down\" 1800ms up 2\n"
     "after \"turn down\" 2400ms down 2 3\n"
     "after \"turn down\" 3000ms down 4 5 6\n"},
    {"operator-away", "the operator sets the switches up and never turns them down: the run hangs at its bound",
     "bound 60s\n"
     "after \"move all dip switches\" 600ms up all\n"
     "never\n"},
    {"no-master", "the master machine is missing: no other station answers the echo",
     "station master absent\n"},
    {"extra-station", "a third card at address 7 answers polls too",
     "fault slave:network.extra_station:address=7\n"},
    {"buffer-stuck-bit", "a bit of the slave card's buffer memory is stuck at 1",
     "fault slave:buffer.stuck_bit:address=0x123,bit=3,value=1\n"},
    {"address-lines-shorted", "two address lines of the slave card's buffer memory are shorted",
     "fault slave:buffer.address_short:a=4,b=9\n"},
    {"identity-crisis", "the slave card's firmware answers a fixed station address",
     "fault slave:firmware.identity:value=5\n"},
    {"dead-interrupt", "the slave card's interrupt line never rises: the run goes on past the interrupt check",
     "fault slave:irq.dead\n"},
    {"transmit-fails", "no message leaves the slave card: the transmission runs out of retries",
     "fault slave:network.transmit_fails\n"},
    {"corrupt-message", "a letter of the slave's message is changed on its way to the master",
     "fault slave:network.corrupt_frame:kind=message,byte=3\n"},
    {"socket-open-fails", "the slave card cannot open its third receive socket",
     "fault slave:socket.open_fails:id=0xA0\n"},
    {"no-cable", "no serial cable: the master never hears a request",
     "cable absent\n"
     "bound 60s\n"},
    {"unsupported-machine", "the slave is a machine of type 2, whose card interrupt is not supported",
     "station slave machine=2\n"},
};

// Takes the first word off rest and leaves rest trimmed, so that callers can use rest.empty() to
// see whether more follows. From "slave machine=1" it returns "slave" and leaves "machine=1"; from
// an empty text it returns an empty word.
std::string_view first_word(std::string_view& rest) {
    rest = trim(rest);
    std::size_t n = 0;
    while (n < rest.size() && !is_blank(rest[n]))
        ++n;
    const std::string_view w = rest.substr(0, n);
    rest = trim(rest.substr(n));
    return w;
}

std::string_view without_comment(std::string_view line) {
    // A '#' inside double quotes is text, not a comment.
    bool in_quotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A quote after a backslash belongs to the text and does not switch in_quotes. In the line
        // after "say \"#1\"" 1s up 1  the # is therefore kept. A quote that is never closed keeps
        // the rest of its line, # included.
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\'))
            in_quotes = !in_quotes;
        if (line[i] == '#' && !in_quotes)
            return line.substr(0, i);
    }
    return line;
}

// A name that --fault NAME:FAULT, the reports and the trace can carry as it is.
bool is_station_name(std::string_view name) {
    // A colon must not get through, since read_fault_option splits the station from the fault at
    // the first one.
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_')
            return false;
    }
    // An empty name passes the loop untouched, so it is refused here.
    return !name.empty();
}

// The pointer goes into s.stations and is good until a station is added or removed; null means
// that no station has the name.
const station_config* find_station(const scenario& s, std::string_view name) {
    for (const station_config& st : s.stations)
        if (st.name == name)
            return &st;
    return nullptr;
}

station_config* find_station(scenario& s, std::string_view name) {
    // Casting const away is allowed here because s itself came in as non-const; the search is
    // written once, in the overload above.
    return const_cast<station_config*>(find_station(std::as_const(s), name));
}

// Settings take effect one by one as they are read. When a later one fails, the earlier ones stay
// applied, and so does a station that this line added.
std::string apply_station_line(scenario& s, std::string_view rest) {
    const std::string_view name = first_word(rest);
    if (name.empty())
        return "station needs a name, as in: station slave machine=1";
    // The prefix "cable:" means the cable wherever a fault is read, so a station of that name
    // could not be told from it.
    if (name == "cable" || name == "bench")
        return quote(name) + " cannot be a station's name";
    if (!is_station_name(name))
        return "a station's name is a word of letters, digits, - and _, not " + quote(name);
    station_config* st = find_station(s, name);
    // "absent" counts when it is all that follows the name. In "master absent machine=1" it is
    // read as a setting and refused for having no value.
    if (rest == "absent") {
        if (name == "slave")
            return "the slave cannot be absent: it is the machine under test";
        if (st == nullptr)
            return "no station " + quote(name) + " to remove";
        // The subtraction turns the pointer into an index. The station's own faults go with it,
        // and st must not be used after the erase.
        s.stations.erase(s.stations.begin() + (st - s.stations.data()));
        return "";
    }
    // A name not seen before makes a new station with the defaults of station_config, not those of
    // the slave or master. st is taken after push_back, because growing the vector may move its
    // elements.
    if (st == nullptr) {
        station_config extra;
        extra.name = std::string(name);
        s.stations.push_back(extra);
        st = &s.stations.back();
    }
    while (!rest.empty()) {
        const std::string_view setting = first_word(rest);
        // The split is at the first '=', so "machine=" gives an empty value, which is left to the
        // checks of each key.
        const std::size_t eq = setting.find('=');
        if (eq == std::string_view::npos)
            return "station setting " + quote(setting) + " has no value (settings are program=, machine=, switches=, power=)";
        const std::string_view key = setting.substr(0, eq);
        const std::string_view value = setting.substr(eq + 1);
        std::uint64_t n = 0;
        // "none" is stored as an empty program name.
        if (key == "program") {
            if (value == "slave_station" || value == "master_station")
                st->program = std::string(value);
            else if (value == "none")
                st->program.clear();
            else
                return "unknown program " + quote(value) + did_you_mean(value, {"slave_station", "master_station", "none"}) +
                       " (slave_station, master_station or none)";
        } else if (key == "machine") {
            // The range is checked before the cast to a byte, which would turn 256 into 0.
            if (!parse_number_text(value, n) || n > 0xFF)
                return "machine type " + quote(value) + " is not a byte (0 to 255)";
            st->machine_type = static_cast<std::uint8_t>(n);
        } else if (key == "switches") {
            // Six switches fill bits 0 to 5, so 63 is the highest value; 64 would set a bit that
            // has no switch.
            if (!parse_number_text(value, n) || n > ALL_SWITCHES)
                return "switches " + quote(value) + " is not a setting of six switches (0 to 63, or 0x00 to 0x3F)";
            st->switches_down = static_cast<std::uint8_t>(n);
        } else if (key == "power") {
            if (value == "on")
                st->powered = true;
            else if (value == "off")
                st->powered = false;
            else
                return "power is on or off, not " + quote(value);
        } else {
            return "unknown station setting " + quote(setting) +
                   did_you_mean(key, {"program", "machine", "switches", "power"}) +
                   " (settings are program=, machine=, switches=, power=)";
        }
    }
    return "";
}

// A time that must be more than nothing, as "bound" and "reaction" take it:
// "" and the time, or the message, which says what is allowed.
std::string positive_time(std::string_view what, std::string_view text, std::string_view example, vtime& t) {
    const std::string head = std::string(what) + " " + quote(text);
    switch (parse_vtime_checked(text, t)) {
    case vtime_text::good:
        // "0s" is a well-formed time and gets through the parser, so zero has to be refused here.
        if (t > 0)
            return "";
        return head + " is no time at all: " + std::string(what) + " must be more than 0 and at most " +
               longest_time_text() + ", as in " + std::string(example);
    case vtime_text::too_long:
        return head + " is too long: at most " + longest_time_text();
    case vtime_text::malformed:
        break;
    }
    return head + " is not a time (a number with ns, us, ms or s, as in " + std::string(example) + ")";
}

} // namespace

// The base that parse_scenario_file applies each text to. What is not set here keeps the defaults
// of the scenario types.
scenario default_scenario() {
    scenario s;
    s.name = "default";
    s.description = "two healthy machines, one cable, the automatic operator";
    station_config slave;
    slave.name = "slave";
    slave.program = "slave_station";
    slave.machine_type = 0;
    slave.switches_down = DEFAULT_SLAVE_SWITCHES;
    station_config master;
    master.name = "master";
    master.program = "master_station";
    master.machine_type = 0;
    master.switches_down = DEFAULT_MASTER_SWITCHES;
    s.stations = {slave, master};
    return s;
}

std::vector<scenario_info> builtin_scenarios() {
    std::vector<scenario_info> list;
    for (const builtin& b : BUILTINS)
        list.push_back({b.name, b.description});
    return list;
}

// out is written on success alone; an unknown name returns false and leaves it as it was.
bool find_builtin_scenario(std::string_view name, scenario& out) {
    for (const builtin& b : BUILTINS) {
        if (b.name != name)
            continue;
        scenario_parse p = parse_scenario_file(b.text, b.name);
        if (!p.error.empty())
            return false; // cannot happen: the built-ins are tested
        // The parser clears the description and the built-in texts have no description line, so it
        // is filled in from the table.
        p.result.description = std::string(b.description);
        out = p.result;
        return true;
    }
    return false;
}

namespace {

// "slave, master and extra", for a message.
std::string station_names(const scenario& s) {
    std::string out;
    // The test for the first place comes before the one for the last, so that a single station
    // gets no " and " in front. Three stations give "slave", ", master" and " and extra".
    for (std::size_t i = 0; i < s.stations.size(); ++i)
        out += (i == 0 ? "" : i + 1 == s.stations.size() ? " and " : ", ") + s.stations[i].name;
    return out;
}

// The views point into the station names of s, so the list must not outlive s or a change to its
// stations.
std::vector<std::string_view> fault_targets(const scenario& s) {
    std::vector<std::string_view> names{"cable"};
    for (const station_config& st : s.stations)
        names.emplace_back(st.name);
    return names;
}

} // namespace

// Reads "target:fault", or a fault alone, which goes to the slave. It changes nothing in s, and
// writes out only when it succeeds; place_fault does the placing.
std::string read_fault_option(const scenario& s, std::string_view option, fault_placement& out) {
    std::string_view spec = trim(option);
    std::string_view target = "slave";
    const std::size_t colon = spec.find(':');
    // A fault's own parameters also follow a colon, so the prefix decides. "master:irq.dead" has a
    // station as prefix, which is cut off. "buffer.stuck_bit:bit=3" has the prefix
    // "buffer.stuck_bit", which is no station but has a point, so the whole text stays the fault
    // and the target stays the slave.
    if (colon != std::string_view::npos) {
        const std::string_view prefix = spec.substr(0, colon);
        if (prefix == "cable" || find_station(s, prefix) != nullptr) {
            target = prefix;
            spec.remove_prefix(colon + 1);
        } else if (prefix == "slave" || prefix == "master") {
            // These two are familiar names that this scenario happens to lack, so the message does
            // not offer a similar spelling.
            return "the fault " + quote(option) + " is for the " + std::string(prefix) + ", which this scenario does not have";
        } else if (prefix.find('.') == std::string_view::npos) {
            // Every fault's name has a family before a point: a word without one names a station.
            return "the fault " + quote(option) + " names the station " + quote(prefix) +
                   ", which this scenario does not have" + did_you_mean(prefix, fault_targets(s)) + " (its stations are " +
                   station_names(s) + ", and cable takes the link faults)";
        }
    } else if (spec == "cable" || find_station(s, spec) != nullptr) {
        // A target with no fault after it, such as "master". The example differs for the cable
        // because the cable takes link faults alone.
        return quote(spec) + " is a station, not a fault: give the fault after it, as in " + std::string(spec) +
               (spec == "cable" ? ":link.cut" : ":irq.dead") + " ('testbench faults' lists every fault)";
    }
    fault_value f;
    if (std::string e = fault_read(spec, f); !e.empty())
        return "bad fault " + quote(option) + ": " + e;
    // The reverse is not refused: a link fault may be given to a station.
    if (target == "cable" && !fault_on_cable(f))
        return "bad fault " + quote(option) + ": the cable takes only the link faults (link.*)";
    // The option is also kept as the user typed it, because place_fault quotes it in its messages.
    out = {std::string(target), f, std::string(option), std::string(spec), fault_text(f)};
    return "";
}

// Makes the placement that reading an option would give, with the option text put together from
// its parts: "master" and "irq.dead" become "master:irq.dead". Whether the target exists is not
// looked at until place_fault.
fault_placement placed_fault(std::string_view where, const fault_draft& fault) {
    const fault_value f = fault.value();
    return {std::string(where), f, std::string(where) + ":" + fault.text(), fault.text(), fault_text(f)};
}

// The faults that take up the station's own slots. Those that act on the cable are left out, as
// cable_slot_faults counts them, so no fault is counted in both places. index must be below the
// number of stations.
std::vector<fault_value> station_slot_faults(const scenario& s, std::size_t index) {
    std::vector<fault_value> out;
    for (const fault_placement& p : s.stations[index].faults)
        if (!p.on_cable())
            out.push_back(p.fault);
    return out;
}

// Gathers faults from two places: the cable's own list first, then the cable faults that were
// given to stations, in station order.
std::vector<fault_value> cable_slot_faults(const scenario& s) {
    std::vector<fault_value> out;
    for (const fault_placement& p : s.cable.faults)
        out.push_back(p.fault);
    for (const station_config& st : s.stations)
        for (const fault_placement& p : st.faults)
            if (p.on_cable())
                out.push_back(p.fault);
    return out;
}

// Appends p to the list of its target, or returns an error and leaves s unchanged. The target and
// kind are checked here as well as in read_fault_option, because a placement made by placed_fault
// has not been through those checks.
std::string place_fault(scenario& s, fault_placement p) {
    // From here on a null st means the cable, once the next check has refused unknown stations.
    station_config* st = p.where == "cable" ? nullptr : find_station(s, p.where);
    if (p.where != "cable" && st == nullptr)
        return "the fault " + quote(p.given) + " is for the " + p.where + ", which this scenario does not have";
    if (p.where == "cable" && !fault_on_cable(p.fault))
        return "bad fault " + quote(p.given) + ": the cable takes only the link faults (link.*)";
    // What the slots hold: counted here, so that a scenario that could not
    // be set up is refused as it is read.
    const std::string most = std::to_string(BP_MAX_FAULTS);
    // The count is taken before p is added, so a list that already holds BP_MAX_FAULTS refuses the
    // next one. A link fault on a station counts here, against the cable, and not against that
    // station.
    if (p.on_cable() && cable_slot_faults(s).size() >= BP_MAX_FAULTS)
        return "the fault " + quote(p.given) + " is one too many for the cable: it takes at most " + most + " link faults";
    if (!p.on_cable() && station_slot_faults(s, static_cast<std::size_t>(st - s.stations.data())).size() >= BP_MAX_FAULTS)
        return "the fault " + quote(p.given) + " is one too many for the " + p.where + ": a station takes at most " + most +
               " faults of its own";
    (st == nullptr ? s.cable.faults : st->faults).push_back(std::move(p));
    return "";
}

std::string add_fault(scenario& s, std::string_view option) {
    fault_placement p;
    if (std::string e = read_fault_option(s, option, p); !e.empty())
        return e;
    return place_fault(s, std::move(p));
}

// On an error the result still holds what the lines before it set, so a caller must look at error
// before using it.
scenario_parse parse_scenario_file(std::string_view text, std::string_view name) {
    scenario_parse out;
    scenario& s = out.result;
    s = default_scenario();
    // The caller's name stands unless the text has a name line of its own.
    s.name = std::string(name);
    s.description.clear();
    bool operator_named = false;
    bool saw_steps = false;
    bool saw_never = false;
    int number = 0;
    // Reads number when it is called, so the message names the line being worked on, and returns a
    // copy of out for the caller to return in turn.
    auto fail = [&](const std::string& e) {
        out.error = "line " + std::to_string(number) + ": " + e;
        return out;
    };
    // A problem with the text as a whole is reported without a line number, since no line has been
    // read yet.
    if (std::string e = input_text_problem(text); !e.empty()) {
        out.error = e;
        return out;
    }
    text = skip_bom(text);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The last line may lack its newline: find then gives npos, raw takes all that is left,
        // and the emptied text ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so that the number in a message
        // matches the line in the file.
        ++number;
        std::string_view rest = trim(without_comment(raw));
        if (rest.empty())
            continue;
        // The key is taken from a copy, because parse_operator_line needs the whole line with its
        // "at" or "after" still in front.
        std::string_view probe = rest;
        const std::string_view key = first_word(probe);
        if (key == "at" || key == "after" || key == "never") {
            // This refuses a second never too. Settings such as bound may still follow it.
            if (saw_never)
                return fail("a step after never can never be reached");
            operator_step step;
            const std::string e = parse_operator_line(rest, step);
            // "never" is an answer and not an error, so it is tested before the check that takes
            // any other text for one. "blank" does not come up, as empty lines were skipped above.
            if (e == "never") {
                // never adds no step to the script. Setting saw_steps makes a file with nothing
                // but never run a scripted operator that has no steps.
                saw_never = true;
                saw_steps = true;
                continue;
            }
            if (!e.empty())
                return fail(e);
            s.op.script.push_back(step);
            saw_steps = true;
            continue;
        }
        // For the settings, rest is now what follows the key. A setting given twice keeps the
        // later value, while stations, faults and steps add up.
        rest = probe;
        std::uint64_t n = 0;
        vtime t = 0;
        if (key == "name") {
            if (rest.empty())
                return fail("name needs a text");
            s.name = std::string(rest);
        } else if (key == "description") {
            s.description = std::string(rest);
        } else if (key == "seed") {
            if (!parse_number_text(rest, n))
                return fail("seed " + quote(rest) + " is not a whole number from 0 to 18446744073709551615 (decimal or 0x hex)");
            s.seed = n;
        } else if (key == "bound") {
            if (std::string e = positive_time("bound", rest, "120s", t); !e.empty())
                return fail(e);
            s.virtual_bound = t;
        } else if (key == "reaction") {
            if (std::string e = positive_time("reaction", rest, "600ms", t); !e.empty())
                return fail(e);
            s.op.reaction = t;
        } else if (key == "station") {
            if (std::string e = apply_station_line(s, rest); !e.empty())
                return fail(e);
        } else if (key == "fault") {
            if (std::string e = add_fault(s, rest); !e.empty())
                return fail(e);
        } else if (key == "cable") {
            if (rest == "absent")
                s.cable.present = false;
            else if (rest == "present")
                s.cable.present = true;
            else
                return fail("cable is present or absent, not " + quote(rest) + did_you_mean(rest, {"present", "absent"}));
        } else if (key == "operator") {
            if (rest == "automatic")
                s.op.mode = operator_config::kind::automatic;
            else if (rest == "scripted")
                s.op.mode = operator_config::kind::scripted;
            else if (rest == "interactive")
                s.op.mode = operator_config::kind::interactive;
            else if (rest == "none")
                s.op.mode = operator_config::kind::none;
            else
                return fail("unknown operator " + quote(rest) +
                            did_you_mean(rest, {"automatic", "scripted", "interactive", "none"}) +
                            " (automatic, scripted, interactive or none)");
            // Remembers that the file chose the mode itself, which the mode alone cannot show once
            // it is compared after the loop.
            operator_named = true;
        } else {
            return fail("unknown setting " + quote(key) +
                        did_you_mean(key, {"name", "description", "seed", "bound", "reaction", "station", "fault", "cable",
                                           "operator", "at", "after", "never"}) +
                        " (name, description, seed, bound, reaction, station, fault, cable, operator, or a step: at, after, never)");
        }
    }
    // Decided after the last line, because an operator line may stand below the steps. Steps with
    // no operator line make the operator scripted; "operator none" together with "at 2s up 2" is
    // an error, given without a line number because two lines disagree.
    if (saw_steps) {
        if (operator_named && s.op.mode != operator_config::kind::scripted) {
            out.error = "the file gives operator steps, but its operator is not scripted";
            return out;
        }
        s.op.mode = operator_config::kind::scripted;
    }
    return out;
}
