// Scenario files, whatever a user writes in one: a file that reads gives a
// scenario the session can run (the slave first, every station once under a
// name its faults can be given by, settings in range, every fault one the
// station's machine will take, steps that move switches), a file that does
// not read says at which line, and a file written with CR LF line ends reads
// exactly as the same file with LF ends (unless the carriage returns take it
// past the bound of input_text.h, which refuses it). A fault kept is a typed value its
// machine takes, and no slot is given more faults than it holds.
#include <cstdint>
#include <set>
#include <string>

#include "backplane/backplane.h"
#include "faults/fault_text.h"
#include "faults/fault_value.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scenario_text.h"
#include "testbench/scenario/input_text.h"
#include "testbench/scenario/operator_script.h"
#include "testbench/scenario/scenarios.h"

namespace {

std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::size_t line_count(std::string_view text) {
    std::size_t n = text.empty() ? 0 : 1;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        n += text[i] == '\n' ? 1u : 0u;
    return n;
}

void check_error(const std::string& text, const std::string& error) {
    if (error == "the file gives operator steps, but its operator is not scripted")
        return;
    unsigned long line = 0, column = 0;
    int used = 0;
    // "line 3: ..." or, for a byte that is not text, "line 3, column 7: ...".
    bool numbered = std::sscanf(error.c_str(), "line %lu: %n", &line, &used) == 1 && used > 0;
    if (!numbered)
        numbered = std::sscanf(error.c_str(), "line %lu, column %lu: %n", &line, &column, &used) == 2 && used > 0 &&
                   column >= 1;
    FUZZ_REQUIRE(numbered && line >= 1 && line <= line_count(text), "the error \"%s\" names no line of the file (%zu lines)",
                 error.c_str(), line_count(text));
    FUZZ_REQUIRE(error.size() > static_cast<std::size_t>(used), "the error \"%s\" says nothing after its line number",
                 error.c_str());
}

// A fault kept is one its station's machine takes, told as it was given and
// in the canonical text of its value.
void check_placement(const fault_placement& f) {
    const std::string e = fault_problem(f.fault);
    FUZZ_REQUIRE(e.empty(), "the fault \"%s\" is kept as a value its machine refuses: %s", f.given.c_str(), e.c_str());
    fault_value again;
    FUZZ_REQUIRE(fault_read(f.text, again).empty() && again == f.fault, "the fault \"%s\" is kept as another than it reads",
                 f.given.c_str());
    FUZZ_REQUIRE(f.canonical == fault_text(f.fault), "the fault \"%s\" is told as \"%s\", its value as \"%s\"",
                 f.given.c_str(), f.canonical.c_str(), fault_text(f.fault).c_str());
}

void check_scenario(const scenario& s) {
    const std::string dump = scenario_text(s);
    FUZZ_REQUIRE(!s.stations.empty() && s.stations[0].name == "slave", "the slave is not the first station:\n%s",
                 dump.c_str());
    std::set<std::string> names;
    for (const station_config& st : s.stations) {
        FUZZ_REQUIRE(!st.name.empty() && st.name != "cable" && st.name != "bench", "a station named \"%s\"",
                     st.name.c_str());
        FUZZ_REQUIRE(names.insert(st.name).second, "two stations named \"%s\":\n%s", st.name.c_str(), dump.c_str());
        FUZZ_REQUIRE(st.switches_down <= ALL_SWITCHES, "station %s has switches 0x%02X", st.name.c_str(), st.switches_down);
        FUZZ_REQUIRE(st.program.empty() || st.program == "slave_station" || st.program == "master_station",
                     "station %s runs \"%s\"", st.name.c_str(), st.program.c_str());
        for (const fault_placement& f : st.faults) {
            check_placement(f);
            FUZZ_REQUIRE(f.where == st.name, "station %s keeps the fault \"%s\" placed on \"%s\"", st.name.c_str(),
                         f.given.c_str(), f.where.c_str());
        }
        // The command line reaches every station by its name: --fault NAME:FAULT.
        scenario copy = s;
        copy.stations[static_cast<std::size_t>(&st - s.stations.data())].faults.clear(); // room in its slot
        const std::string e = add_fault(copy, st.name + ":irq.dead");
        FUZZ_REQUIRE(e.empty(), "station \"%s\" cannot be given a fault by its name: %s", st.name.c_str(), e.c_str());
        FUZZ_REQUIRE(station_slot_faults(s, static_cast<std::size_t>(&st - s.stations.data())).size() <= BP_MAX_FAULTS,
                     "station %s keeps more faults than its slot holds", st.name.c_str());
    }
    for (const fault_placement& f : s.cable.faults) {
        check_placement(f);
        FUZZ_REQUIRE(f.where == "cable" && fault_on_cable(f.fault), "the cable keeps the fault \"%s\"", f.given.c_str());
    }
    FUZZ_REQUIRE(cable_slot_faults(s).size() <= BP_MAX_FAULTS, "the cable keeps more faults than its slots hold");
    FUZZ_REQUIRE(s.virtual_bound > 0 && s.op.reaction > 0, "a bound or a reaction of 0:\n%s", dump.c_str());
    FUZZ_REQUIRE(s.op.script.empty() || s.op.mode == operator_config::kind::scripted,
                 "steps for an operator that is not scripted:\n%s", dump.c_str());
    for (const operator_step& st : s.op.script)
        FUZZ_REQUIRE((st.set_down | st.set_up) != 0 && (st.set_down & st.set_up) == 0 &&
                         ((st.set_down | st.set_up) & ~ALL_SWITCHES) == 0,
                     "a step that moves no switch, or one both ways, or one that does not exist:\n%s", dump.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const std::string text(in.rest());

    const scenario_parse p = parse_scenario_file(text, "fuzzed");
    const std::string crlf_text = with_crlf(text);
    const scenario_parse crlf = parse_scenario_file(crlf_text, "fuzzed");
    FUZZ_REQUIRE(text.size() <= MOST_INPUT_BYTES || !p.error.empty(), "a file of %zu bytes is read", text.size());
    if (crlf_text.size() > MOST_INPUT_BYTES) {
        // The carriage returns take it past the bound: the two cannot read alike.
        if (!p.error.empty())
            check_error(text, p.error);
        FUZZ_REQUIRE(!crlf.error.empty(), "a file of %zu bytes is read", crlf_text.size());
        return 0;
    }
    if (!p.error.empty()) {
        check_error(text, p.error);
        FUZZ_REQUIRE(crlf.error == p.error, "with CR LF line ends the file says \"%s\", with LF \"%s\"", crlf.error.c_str(),
                     p.error.c_str());
        return 0;
    }
    FUZZ_REQUIRE(crlf.error.empty(), "with CR LF line ends the file is refused: %s", crlf.error.c_str());
    FUZZ_REQUIRE(scenario_text(crlf.result) == scenario_text(p.result),
                 "with CR LF line ends the file reads as another scenario:\n%s\n--\n%s", scenario_text(p.result).c_str(),
                 scenario_text(crlf.result).c_str());
    check_scenario(p.result);
    return 0;
}
