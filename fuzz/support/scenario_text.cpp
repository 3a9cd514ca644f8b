/*
 * Builds one string by appending a line for each item in a fixed order, with an owner's faults
 * right beneath it, so equal values give equal text and a difference shows on its own line.
 */
#include "fuzz/support/scenario_text.h"

#include <cstdio>

namespace {

// Numeric fields all widen to this one unsigned type, so a bool prints as 0 or 1.
std::string number(unsigned long long v) { return std::to_string(v); }

std::string fault_line(const fault_placement& f) {
    return "  fault where=\"" + f.where + "\" given=\"" + f.given + "\" text=\"" + f.text + "\" canonical=\"" + f.canonical + "\"\n";
}

} // namespace

// Steps keep their list order, so the same steps reordered give different text; an empty list
// gives an empty string.
std::string steps_text(const operator_steps& steps) {
    std::string out;
    for (const operator_step& st : steps) {
        out += "step wait_for=\"" + st.wait_for_message + "\" at=" + number(st.at) + " down=" + number(st.set_down) +
               " up=" + number(st.set_up) + "\n";
    }
    return out;
}

std::string scenario_text(const scenario& s) {
    std::string out = "name \"" + s.name + "\"\ndescription \"" + s.description + "\"\n";
    for (const station_config& st : s.stations) {
        out += "station \"" + st.name + "\" program=\"" + st.program + "\" machine=" + number(st.machine_type) +
               " switches=" + number(st.switches_down) + " powered=" + number(st.powered) + "\n";
        for (const fault_placement& f : st.faults)
            out += fault_line(f);
    }
    out += "cable present=" + number(s.cable.present) + "\n";
    for (const fault_placement& f : s.cable.faults)
        out += fault_line(f);
    // The mode prints as its enumerator's number, and the script is written whatever the mode is.
    out += "operator mode=" + number(static_cast<unsigned>(s.op.mode)) + " reaction=" + number(s.op.reaction) + "\n";
    out += steps_text(s.op.script);
    out += "bound " + number(s.virtual_bound) + "\nseed " + number(s.seed) + "\n";
    return out;
}
