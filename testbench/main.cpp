// testbench: runs a test session of the kit on two virtual machines and says
// how the card did.
//
// Exit status: 0 every row from 4 to 14 of the slave's board passed; 1 a row
// failed or was not done; 2 the bench could not run the scenario (a bad
// option, a station that crashed, a run past its bound in virtual time or
// its --timeout in wall time, a run stopped by the user).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// GCC 12 sees a null dereference inside CLI11's inlined string splitting
// that cannot happen; the warning is raised after inlining, so it has to be
// off for this whole file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
#include <CLI/CLI.hpp>

#include "faults/fault_text.h"
#include "faults/words.h"
#include "testbench/campaign/campaign.h"
#include "testbench/campaign/catalog.h"
#include "testbench/live_view.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/chrome_trace.h"
#include "testbench/reports/html_session.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/cli_values.h"
#include "testbench/scenario/scenarios.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

void say(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// Every message the bench writes about the user's input passes here last:
// whatever of that input is in it shows escaped, never raw on the terminal.
int bench_failure(const std::string& message) {
    say(stderr, "testbench: " + visible(message, true) + "\n");
    return EXIT_BENCH_ERROR;
}

std::string errno_text() { return std::strerror(errno); }

// A report file. Checked before the run, so that a bad path costs no run,
// and written after it whole or not at all: into a temporary file beside
// the report, renamed into place once complete, so that a run that fails or
// is stopped leaves the report that was there (or none), never a part of
// one. "-" is standard output. A path that is not a regular file (a
// terminal, /dev/null, a pipe) is written as it is: renaming onto it would
// replace it.
class report_file {
public:
    report_file(std::string option_name, std::string file_path) : option(std::move(option_name)), path(std::move(file_path)) {}
    ~report_file() {
        if (!temporary.empty())
            unlink(temporary.c_str());
    }
    report_file(const report_file&) = delete;
    report_file& operator=(const report_file&) = delete;

    bool wanted() const { return !path.empty(); }
    bool to_stdout() const { return path == "-"; }
    const std::string& option_name() const { return option; }
    const std::string& given_path() const { return path; }

    bool prepare(std::string& error) {
        if (!wanted() || to_stdout())
            return true;
        target = path;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // Written where the link points, which stays a link.
            char* real = realpath(path.c_str(), nullptr);
            if (real != nullptr) {
                target = real;
                std::free(real);
            }
        }
        if (stat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return fail("it is a directory", error);
            if (!S_ISREG(st.st_mode)) {
                direct = true;
                return access(target.c_str(), W_OK) == 0 || fail(errno_text(), error);
            }
        }
        const std::size_t slash = target.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = dir + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            return fail(errno_text(), error);
        temporary = pattern;
        // The mode a new file would have, or the one the report had.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
        ::close(fd);
        return true;
    }

    // Writes the report with put, then puts it in place.
    bool commit(const std::function<bool(std::FILE*)>& put, std::string& error) {
        if (!wanted())
            return true;
        if (to_stdout())
            return (put(stdout) && std::fflush(stdout) == 0) || fail(errno_text(), error);
        const std::string& file = direct ? target : temporary;
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f == nullptr)
            return fail(errno_text(), error);
        errno = 0;
        const bool good = put(f) && std::fflush(f) == 0 && std::ferror(f) == 0;
        const int write_errno = errno;
        if (std::fclose(f) != 0 || !good) {
            errno = write_errno != 0 ? write_errno : errno;
            return fail(errno != 0 ? errno_text() : "the write was cut short", error);
        }
        if (direct)
            return true;
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            return fail(errno_text(), error);
        temporary.clear();
        return true;
    }

    // The file this report goes to, to tell two reports apart: "-" for standard output.
    std::string identity() const {
        if (to_stdout())
            return "-";
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
        return ec ? path : p.string();
    }

private:
    bool fail(const std::string& why, std::string& error) const {
        error = "cannot write the " + option + " report to " + quote(path) + ": " + why;
        return false;
    }

    std::string option, path;
    std::string target;    // the file the report becomes: path, or where its link points
    std::string temporary; // "" once renamed or when not used
    bool direct = false;   // written in place: not a regular file
};

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string scenario_list() {
    std::string list;
    for (const scenario_info& s : builtin_scenarios())
        list += "\n  " + std::string(s.name) + ": " + std::string(s.description);
    return list;
}

std::vector<std::string_view> scenario_names() {
    std::vector<std::string_view> names;
    for (const scenario_info& s : builtin_scenarios())
        names.push_back(s.name);
    for (const catalog_entry& e : fault_catalog_entries())
        names.emplace_back(e.name);
    return names;
}

int list_faults() {
    print_catalog(stdout);
    say(stdout, "\n");
    say(stdout, "Faults for --fault [STATION:]FAULT, STATION being slave (the default), master, cable (link faults\n"
                "only) or another station of the scenario; FAULT is NAME[:PARAM=VALUE,...]:\n\n");
    say(stdout, fault_catalog_text());
    return 0;
}

// The faults of a station or of the cable, as run_setup tells them.
void add_faults_of(std::vector<fault_given>& out, const std::vector<fault_placement>& placed) {
    for (const fault_placement& p : placed)
        out.push_back({"scenario", p.text, p.where + ":" + p.canonical});
}

// The --fault options added to the scenario, each where it landed, and the
// scenario's own faults before them.
std::string add_fault_options(scenario& s, const std::vector<std::string>& options, std::vector<fault_given>& faults) {
    for (const station_config& st : s.stations)
        add_faults_of(faults, st.faults);
    add_faults_of(faults, s.cable.faults);
    for (const std::string& f : options) {
        fault_placement p;
        if (std::string e = read_fault_option(s, f, p); !e.empty())
            return e;
        fault_given told{"--fault", p.given, p.where + ":" + p.canonical};
        if (std::string e = place_fault(s, std::move(p)); !e.empty())
            return e;
        faults.push_back(std::move(told));
    }
    return "";
}

const char* operator_name(operator_config::kind k) {
    switch (k) {
    case operator_config::kind::automatic:
        return "automatic";
    case operator_config::kind::scripted:
        return "scripted";
    case operator_config::kind::interactive:
        return "interactive";
    case operator_config::kind::none:
        return "none";
    }
    return "automatic";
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
               "Live view: side by side from 161 columns, one screen at a time from 80x19 (80x24 shows every\n"
               "row the programs write). Keys: 1-6 move a switch (interactive operator), + and - pace, m as fast\n"
               "as possible, Tab the other screen when only one fits, q quit. When the run is over the final\n"
               "view stays until a key is pressed (--no-wait: it does not).\n\n"
               "Reports (--json, --junit, --record, --trace) are written when the run is over, each whole or not\n"
               "at all; '-' writes one to standard output instead of the plain text.\n\n"
               "Exit status: 0 every row from 4 to 14 of the slave's board passed, 1 a row failed or was not done,\n"
               "2 the bench could not run the scenario (bad option, a station crashed, the run passed its bound\n"
               "in virtual time or its --timeout in wall time, the run was stopped).");
    app.option_defaults()->always_capture_default(false);

    std::string json_path, junit_path, record_path, trace_path, html_path, chrome_trace_path, speed_text, timeout_text,
        seed_text, scenario_name = "default";
    std::vector<std::string> fault_options, operator_args;
    bool plain = false, no_wait = false;

    app.add_option("--json", json_path,
                   "write a JSON report (what ran, verdicts, screens, virtual time, trace digest, exit status);\n"
                   "- for standard output, alone")
        ->type_name("FILE");
    app.add_option("--junit", junit_path, "write a JUnit XML report: one testcase per board row")->type_name("FILE");
    app.add_option("--record", record_path, "write an asciicast v2 recording of the consoles (asciinema play FILE)")->type_name("FILE");
    app.add_option("--trace", trace_path, "write the trace (frames, link characters, interrupts, switch moves), one JSON object per line")->type_name("FILE");
    app.add_option("--html", html_path,
                   "write a picture of the session, one HTML file that loads nothing:\n"
                   "both final screens, the verdicts and a zoomable timeline")
        ->type_name("FILE");
    app.add_option("--chrome-trace", chrome_trace_path, "write the trace as Trace Event Format JSON, for Perfetto or chrome://tracing")
        ->type_name("FILE");
    app.add_option("--speed", speed_text,
                   "pace of the live view: virtual seconds per wall second (0.000001 to 1000000), or max (or 0) for\n"
                   "as fast as possible; "
                   "default 1 on a terminal; without the live view the run is never paced")
        ->type_name("X");
    app.add_option("--timeout", timeout_text,
                   "stop a run still going after this many wall seconds (exit status 2, end wall_timeout)")
        ->type_name("SECONDS");
    app.add_option("--scenario", scenario_name, "a built-in scenario, a fault catalog scenario ('testbench faults' lists them) or a scenario file\n(default: default):" + scenario_list())
        ->type_name("NAME|FILE");
    app.add_option("--fault", fault_options,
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
    app.add_flag("--no-wait", no_wait, "at the end of a run in the live view, do not wait for a key");
    app.set_version_flag("--version", std::string("testbench ") + BENCH_VERSION);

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
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return bench_failure(std::string(e.what()) + " (see testbench --help)");
    }

    if (faults_command->parsed() || list_faults_flag)
        return list_faults();

    run_setup setup;
    for (int i = 0; i < argc; ++i)
        setup.command_line.emplace_back(argv[i]);

    // The scenario: a built-in one, or a file.
    scenario s;
    std::string scenario_file;
    if (!find_builtin_scenario(scenario_name, s) && !find_catalog_scenario(scenario_name, s)) {
        if (access(scenario_name.c_str(), F_OK) != 0) {
            const std::string near = nearest_word(scenario_name, scenario_names());
            return bench_failure("no scenario " + quote(scenario_name) + ": neither a built-in one, one of the fault catalog ('testbench faults') nor a file" +
                                 (near.empty() ? "" : "; did you mean " + quote(near) + "?") + " The built-in scenarios:" + scenario_list());
        }
        std::string text, error;
        if (!read_input_file(scenario_name, text, error))
            return bench_failure(error);
        const std::size_t slash = scenario_name.find_last_of('/');
        scenario_parse p = parse_scenario_file(text, slash == std::string::npos ? scenario_name : scenario_name.substr(slash + 1));
        if (!p.error.empty())
            return bench_failure("scenario file " + quote(scenario_name) + ", " + p.error);
        s = p.result;
        scenario_file = scenario_name;
    }
    if (std::string e = add_fault_options(s, fault_options, setup.faults); !e.empty())
        return bench_failure(e);
    if (app.count("--seed") > 0 && !parse_seed(seed_text, s.seed))
        return bench_failure("--seed takes " + std::string(SEED_VALUES) + ", not " + quote(seed_text));
    setup.op = operator_name(s.op.mode);
    std::string script_file;
    if (!operator_args.empty()) {
        const std::string& kind = operator_args[0];
        if (kind == "automatic" || kind == "interactive") {
            if (operator_args.size() > 1)
                return bench_failure("--operator " + kind + " takes no file, but " + quote(operator_args[1]) + " follows");
            s.op.mode = kind == "automatic" ? operator_config::kind::automatic : operator_config::kind::interactive;
            s.op.script.clear();
            setup.op = kind;
        } else if (kind == "scripted") {
            if (operator_args.size() < 2)
                return bench_failure("--operator scripted needs the script file: --operator scripted FILE");
            std::string text, error;
            if (!read_input_file(operator_args[1], text, error))
                return bench_failure("--operator scripted: " + error);
            script_parse p = parse_operator_script(text);
            if (!p.error.empty())
                return bench_failure("operator script " + quote(operator_args[1]) + ", " + p.error);
            s.op.mode = operator_config::kind::scripted;
            s.op.script = p.steps;
            script_file = operator_args[1];
            setup.op = "scripted " + script_file;
        } else {
            return bench_failure("unknown operator " + quote(kind) + did_you_mean(kind, {"automatic", "scripted", "interactive"}) +
                                 " (automatic, scripted FILE or interactive)");
        }
    }
    setup.seed = s.seed;
    setup.description = s.description;

    double speed = 1;
    if (!speed_text.empty() && !parse_speed(speed_text, speed))
        return bench_failure("--speed takes " + std::string(SPEED_VALUES) + ", not " + quote(speed_text));
    double timeout = 0;
    if (!timeout_text.empty() && !parse_wall_seconds(timeout_text, timeout))
        return bench_failure("--timeout takes a number of wall seconds greater than 0, as in --timeout 60, not " + quote(timeout_text));

    // The reports: one file each, none over an input of the run, then made
    // ready before the run so that a bad path costs no run.
    report_file json{"--json", json_path}, junit{"--junit", junit_path}, recording{"--record", record_path},
        trace{"--trace", trace_path}, html{"--html", html_path}, chrome{"--chrome-trace", chrome_trace_path};
    std::vector<report_file*> reports{&json, &junit, &recording, &trace, &html, &chrome};
    for (std::size_t a = 0; a < reports.size(); ++a) {
        if (!reports[a]->wanted())
            continue;
        for (std::size_t b = a + 1; b < reports.size(); ++b) {
            if (!reports[b]->wanted())
                continue;
            if (reports[a]->identity() == reports[b]->identity() ||
                same_file(reports[a]->given_path(), reports[b]->given_path()))
                return bench_failure(reports[a]->option_name() + " and " + reports[b]->option_name() + " both go to " +
                                     (reports[b]->to_stdout() ? std::string("standard output (-)") : quote(reports[b]->given_path())) +
                                     ": give each report a file of its own");
        }
        for (const std::string& input : {scenario_file, script_file})
            if (!input.empty() && !reports[a]->to_stdout() && same_file(input, reports[a]->given_path()))
                return bench_failure("the " + reports[a]->option_name() + " report would overwrite " + quote(input) +
                                     ", which the run reads");
    }
    bool report_on_stdout = false;
    for (report_file* r : reports) {
        std::string error;
        if (!r->prepare(error))
            return bench_failure(error);
        report_on_stdout = report_on_stdout || r->to_stdout();
    }

    std::unique_ptr<bench_operator> op = make_operator(s.op);
    auto* keys_operator = dynamic_cast<interactive_operator*>(op.get());
    const bool on_terminal = !plain && isatty(STDOUT_FILENO) != 0;
    if (keys_operator != nullptr && !on_terminal)
        return bench_failure("the interactive operator needs the live view: run on a terminal, without --plain");

    std::unique_ptr<live_view> view;
    if (on_terminal) {
        std::string why;
        view = live_view::open(speed, keys_operator != nullptr, !no_wait, why);
        if (!view) {
            if (keys_operator != nullptr)
                return bench_failure("the interactive operator needs the live view, which cannot start: " + why);
            say(stderr, "testbench: no live view (" + why + "); plain output\n");
        }
    }

    session_options options;
    options.speed = view ? speed : 0;
    options.timeout_seconds = timeout;
    options.setup = setup;
    const run_record record = run_session(s, *op, view.get(), options);
    if (view)
        view->close();

    // With a report on standard output, that report is all it holds.
    if (!report_on_stdout)
        print_plain_report(stdout, record);

    const int status = exit_status_of(record);
    const auto text = [](const std::string& t) {
        return [t](std::FILE* f) { return std::fwrite(t.data(), 1, t.size(), f) == t.size(); };
    };
    std::string failed;
    const std::vector<std::pair<report_file*, std::function<bool(std::FILE*)>>> writes{
        {&json, text(json.wanted() ? json_report(record) : "")},
        {&junit, text(junit.wanted() ? junit_report(record) : "")},
        {&recording, text(recording.wanted() ? asciicast_recording(record) : "")},
        {&trace, [&record](std::FILE* f) { return write_trace_file(f, record); }},
        {&html, text(html.wanted() ? html_session_report(record) : "")},
        {&chrome, text(chrome.wanted() ? chrome_trace(record) : "")},
    };
    for (const auto& [file, put] : writes) {
        std::string error;
        if (!file->commit(put, error))
            failed += (failed.empty() ? "" : "\n") + error;
    }
    if (!failed.empty())
        return bench_failure(failed);
    return status;
}
