// The operator's script, whatever a user writes in one: the steps read are
// steps a hand can make, written back in the script's own form they read as
// the same steps, the same lines in a scenario file give the same steps, and
// CR LF line ends read as LF ones (unless they take the script past the bound
// of input_text.h). A script past the bound is refused.
#include <cstdint>
#include <string>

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

// A step in the script's form: the time in nanoseconds, the text quoted with
// \" and \\ for a quote and a backslash.
std::string step_line(const operator_step& st) {
    std::string line;
    if (st.wait_for_message.empty()) {
        line = "at ";
    } else {
        line = "after \"";
        for (char c : st.wait_for_message) {
            if (c == '"' || c == '\\')
                line += '\\';
            line += c;
        }
        line += "\" ";
    }
    line += std::to_string(st.at) + "ns";
    for (const auto& [word, bits] : {std::pair{"down", st.set_down}, std::pair{"up", st.set_up}}) {
        if (bits == 0)
            continue;
        line += std::string(" ") + word;
        for (int k = 0; k < SWITCH_COUNT; ++k)
            if ((bits >> k & 1) != 0)
                line += " " + std::to_string(k + 1);
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const std::string text(in.rest());

    const script_parse p = parse_operator_script(text);
    const std::string crlf_text = with_crlf(text);
    const script_parse crlf = parse_operator_script(crlf_text);
    FUZZ_REQUIRE(text.size() <= MOST_INPUT_BYTES || !p.error.empty(), "a script of %zu bytes is read", text.size());
    FUZZ_REQUIRE(crlf_text.size() > MOST_INPUT_BYTES ||
                     (crlf.error == p.error && steps_text(crlf.steps) == steps_text(p.steps) && crlf.never == p.never),
                 "with CR LF line ends the script reads otherwise: \"%s\" against \"%s\"", crlf.error.c_str(),
                 p.error.c_str());

    const scenario_parse as_file = parse_scenario_file(text, "fuzzed");
    if (!p.error.empty()) {
        FUZZ_REQUIRE(p.error.rfind("line ", 0) == 0, "the error \"%s\" names no line", p.error.c_str());
        return 0; // its lines may still be settings of a scenario file
    }
    FUZZ_REQUIRE(as_file.error.empty(), "a script that reads is refused as the steps of a scenario file: %s",
                 as_file.error.c_str());
    FUZZ_REQUIRE(steps_text(as_file.result.op.script) == steps_text(p.steps),
                 "a scenario file reads other steps from the same lines:\n%s--\n%s", steps_text(p.steps).c_str(),
                 steps_text(as_file.result.op.script).c_str());
    const bool any_step = !p.steps.empty() || p.never;
    FUZZ_REQUIRE((as_file.result.op.mode == operator_config::kind::scripted) == any_step,
                 "a scenario file with these lines has an operator that is %sscripted", any_step ? "not " : "");

    std::string written;
    for (const operator_step& st : p.steps) {
        FUZZ_REQUIRE((st.set_down | st.set_up) != 0 && (st.set_down & st.set_up) == 0 &&
                         ((st.set_down | st.set_up) & ~ALL_SWITCHES) == 0,
                     "a step that moves no switch, or one both ways, or one that does not exist: %s", step_line(st).c_str());
        operator_step back;
        const std::string line = step_line(st);
        const std::string e = parse_operator_line(line, back);
        FUZZ_REQUIRE(e.empty(), "the step written back as '%s' is refused: %s", line.c_str(), e.c_str());
        FUZZ_REQUIRE(steps_text({back}) == steps_text({st}), "the step written back as '%s' reads as %s", line.c_str(),
                     steps_text({back}).c_str());
        written += line + "\n";
    }
    if (p.never)
        written += "never\n";
    const script_parse again = parse_operator_script(written);
    FUZZ_REQUIRE(again.error.empty() && steps_text(again.steps) == steps_text(p.steps) && again.never == p.never,
                 "the script written back reads otherwise: %s", again.error.c_str());
    return 0;
}
