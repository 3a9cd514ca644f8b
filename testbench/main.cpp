// testbench: runs a test session of the kit on two virtual machines and says
// how the card did.
//
// Exit status: 0 every row from 4 to 14 of the slave's board passed; 1 a row
// failed or was not done; 2 the bench could not run the scenario (a bad
// option, a station that crashed, a run past its bound in virtual time).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// GCC 12 sees a null dereference inside CLI11's inlined string splitting
// that cannot happen; the warning is raised after inlining, so it has to be
// off for this whole file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
#include <CLI/CLI.hpp>

#include "faults/fault_text.h"
#include "testbench/campaign/campaign.h"
#include "testbench/campaign/catalog.h"
#include "testbench/live_view.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/cli_values.h"
#include "testbench/scenario/scenarios.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

void say(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

int bench_failure(const std::string& message) {
    say(stderr, "testbench: " + message + "\n");
    return EXIT_BENCH_ERROR;
}

// An output file, opened before the run so that a bad path costs no run.
struct output_file {
    std::string path;
    std::FILE* file = nullptr;
    ~output_file() {
        if (file != nullptr)
            std::fclose(file);
    }
    bool open(std::string& error) {
        if (path.empty())
            return true;
        file = path == "-" ? nullptr : std::fopen(path.c_str(), "wb");
        if (path == "-" || file == nullptr) {
            error = "cannot write " + path + ": " + (path == "-" ? "give a file name" : std::strerror(errno));
            return false;
        }
        return true;
    }
    bool put(const std::string& text) {
        if (file == nullptr)
            return true;
        return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    }
};

std::string scenario_list() {
    std::string list;
    for (const scenario_info& s : builtin_scenarios())
        list += "\n  " + std::string(s.name) + ": " + std::string(s.description);
    return list;
}

int list_faults() {
    print_catalog(stdout);
    say(stdout, "\n");
    say(stdout, "Faults for --fault [STATION:]FAULT, STATION being slave (the default), master, cable (link faults\n"
                "only) or another station of the scenario; FAULT is NAME[:PARAM=VALUE,...]:\n\n");
    say(stdout, fault_catalog_text());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The campaign has a command line of its own.
    if (argc > 1 && std::string_view(argv[1]) == "campaign")
        return campaign_main(argc - 1, argv + 1);

    CLI::App app{"Runs a test session of the Network Packetmover Card kit on the virtual bench: the slave and the\n"
                 "master station on two virtual machines joined by the card network and a serial cable, with an\n"
                 "operator for the switch check. On a terminal it shows both consoles live; in a pipe it prints\n"
                 "the final screens and the verdicts as plain text.",
                 "testbench"};
    app.footer("Operator script (--operator scripted FILE; scenario files take the same lines): one step a line,\n"
               "'#' starts a comment:\n"
               "  at 2s up 2                          at 2 s of virtual time turn switch 2 up\n"
               "  after \"turn down\" 500ms down 1 2 3  500 ms after the slave's message line first shows the text\n"
               "  after \"move all\" 1s up all          switches are 1 to 6 or all; one step may move both ways\n"
               "  never                               the operator does nothing more\n"
               "Times take ns, us, ms or s. Steps run in order, none before the step above it.\n\n"
               "Scenario file (--scenario FILE): changes the default scenario line by line: name, description,\n"
               "seed N, bound TIME, reaction TIME, station NAME [program=slave_station|master_station|none]\n"
               "[machine=N] [switches=N] [power=on|off] (or: station NAME absent), fault [STATION:]FAULT,\n"
               "cable present|absent, operator automatic|scripted|interactive|none, and operator steps.\n\n"
               "Keys at the live view: 1-6 move a switch (interactive operator), + and - pace, m fastest,\n"
               "Tab the other screen when only one fits, q quit.\n\n"
               "Exit status: 0 every row from 4 to 14 of the slave's board passed, 1 a row failed or was not done,\n"
               "2 the bench could not run the scenario (bad option, a station crashed, the run passed its bound\n"
               "in virtual time, the run was stopped).");
    app.option_defaults()->always_capture_default(false);

    std::string json_path, junit_path, record_path, trace_path, speed_text, seed_text, scenario_name = "default";
    std::vector<std::string> faults, operator_args;
    bool plain = false;

    app.add_option("--json", json_path, "write a JSON report (verdicts, screens, virtual time, trace digest, exit status)")->type_name("FILE");
    app.add_option("--junit", junit_path, "write a JUnit XML report: one testcase per board row")->type_name("FILE");
    app.add_option("--record", record_path, "write an asciicast v2 recording of the consoles (asciinema play FILE)")->type_name("FILE");
    app.add_option("--trace", trace_path, "write the trace (frames, link characters, interrupts, switch moves), one JSON object per line")->type_name("FILE");
    app.add_option("--speed", speed_text,
                   "pace of the live view: virtual seconds per wall second, or max (or 0) for as fast as possible;\n"
                   "default 1 on a terminal; without the live view the run is never paced")
        ->type_name("X");
    app.add_option("--scenario", scenario_name, "a built-in scenario, a fault catalog scenario ('testbench faults' lists them) or a scenario file\n(default: default):" + scenario_list())
        ->type_name("NAME|FILE");
    app.add_option("--fault", faults,
                   "break something: [STATION:]FAULT, STATION slave (the default), master or cable; repeatable;\n"
                   "'testbench faults' lists them")
        ->type_name("SPEC")
        ->allow_extra_args(false);
    app.add_option("--operator", operator_args,
                   "who moves the switches: automatic (follows the slave's instructions, the default),\n"
                   "scripted FILE (a script of steps), interactive (keys 1-6 at the live view)")
        ->type_name("automatic|scripted FILE|interactive")
        ->expected(1, 2);
    app.add_option("--seed", seed_text, "seed of the faults that act at random: 0 to 18446744073709551615, decimal or 0x hex")
        ->type_name("N");
    app.add_flag("--plain", plain, "plain text output even on a terminal (no live view, no pacing)");

    bool list_faults_flag = false;
    app.add_flag("--list-faults", list_faults_flag, "the same as the faults command");
    // More commands (a campaign of scenarios) take their place beside this one.
    CLI::App* faults_command = app.add_subcommand("faults", "list the fault catalog's scenarios and the faults that --fault can set");
    app.add_subcommand("campaign", "run the fault catalog (or random faults) and print the coverage matrix: testbench campaign --help");
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return bench_failure(std::string(e.what()) + " (see testbench --help)");
    }

    if (faults_command->parsed() || list_faults_flag)
        return list_faults();

    // The scenario: a built-in one, or a file.
    scenario s;
    if (!find_builtin_scenario(scenario_name, s) && !find_catalog_scenario(scenario_name, s)) {
        if (access(scenario_name.c_str(), F_OK) != 0)
            return bench_failure("no scenario \"" + scenario_name + "\": neither a built-in one, one of the fault catalog ('testbench faults') nor a file. The built-in scenarios:" + scenario_list());
        std::string text, error;
        if (!read_input_file(scenario_name, text, error))
            return bench_failure(error);
        const std::size_t slash = scenario_name.find_last_of('/');
        scenario_parse p = parse_scenario_file(text, slash == std::string::npos ? scenario_name : scenario_name.substr(slash + 1));
        if (!p.error.empty())
            return bench_failure(scenario_name + ": " + p.error);
        s = p.result;
    }
    for (const std::string& f : faults)
        if (std::string e = add_fault(s, f); !e.empty())
            return bench_failure(e);
    if (app.count("--seed") > 0 && !parse_seed(seed_text, s.seed))
        return bench_failure("--seed takes " + std::string(SEED_VALUES) + ", not \"" + seed_text + "\"");
    if (!operator_args.empty()) {
        const std::string& kind = operator_args[0];
        if (kind == "automatic" || kind == "interactive") {
            if (operator_args.size() > 1)
                return bench_failure("--operator " + kind + " takes no file");
            s.op.mode = kind == "automatic" ? operator_config::kind::automatic : operator_config::kind::interactive;
            s.op.script.clear();
        } else if (kind == "scripted") {
            if (operator_args.size() < 2)
                return bench_failure("--operator scripted needs the script file: --operator scripted FILE");
            std::string text, error;
            if (!read_input_file(operator_args[1], text, error))
                return bench_failure(error);
            script_parse p = parse_operator_script(text);
            if (!p.error.empty())
                return bench_failure(operator_args[1] + ": " + p.error);
            s.op.mode = operator_config::kind::scripted;
            s.op.script = p.steps;
        } else {
            return bench_failure("unknown operator \"" + kind + "\" (automatic, scripted FILE or interactive)");
        }
    }

    double speed = 1;
    if (!speed_text.empty() && !parse_speed(speed_text, speed))
        return bench_failure("--speed takes " + std::string(SPEED_VALUES) + ", not \"" + speed_text + "\"");

    output_file json{json_path}, junit{junit_path}, recording{record_path}, trace{trace_path};
    for (output_file* f : {&json, &junit, &recording, &trace}) {
        std::string error;
        if (!f->open(error))
            return bench_failure(error);
    }

    std::unique_ptr<bench_operator> op = make_operator(s.op);
    auto* keys_operator = dynamic_cast<interactive_operator*>(op.get());
    const bool on_terminal = !plain && isatty(STDOUT_FILENO) != 0;
    if (keys_operator != nullptr && !on_terminal)
        return bench_failure("the interactive operator needs the live view: run on a terminal, without --plain");

    std::unique_ptr<live_view> view;
    if (on_terminal) {
        std::string why;
        view = live_view::open(speed, keys_operator != nullptr, why);
        if (!view) {
            if (keys_operator != nullptr)
                return bench_failure("the interactive operator needs the live view, which cannot start: " + why);
            say(stderr, "testbench: no live view (" + why + "); plain output\n");
        }
    }

    session_options options;
    options.speed = view ? speed : 0;
    const run_record record = run_session(s, *op, view.get(), options);
    if (view)
        view->close();

    print_plain_report(stdout, record);

    const int status = exit_status_of(record);
    bool written = json.put(json_report(record)) && junit.put(junit_report(record)) && recording.put(asciicast_recording(record));
    if (trace.file != nullptr)
        written = write_trace_file(trace.file, record) && written;
    if (!written)
        return bench_failure("a report could not be written completely");
    return status;
}
