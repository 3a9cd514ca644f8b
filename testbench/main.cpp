// testbench: runs a test session of the kit on two virtual machines and says
// how the card did.
//
// Exit status: 0 every row from 4 to 14 of the slave's board passed; 1 a row
// failed or was not done; 2 the bench could not run the scenario (a bad
// option, a station that crashed, a run past its bound in virtual time or
// its --timeout in wall time, a run stopped by the user).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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

#include "backplane/backplane.h"
#include "faults/fault_text.h"
#include "faults/words.h"
#include "testbench/campaign/campaign.h"
#include "testbench/campaign/campaign_command.h"
#include "testbench/campaign/catalog.h"
#include "testbench/live_view.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/chrome_trace.h"
#include "testbench/reports/html_session.h"
#include "testbench/reports/report_file.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/cli_arguments.h"
#include "testbench/scenario/cli_values.h"
#include "testbench/scenario/scenarios.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

// Writes the text by its length and not through a format, so a percent sign in a path or a
// scenario's description comes out as it is.
void say(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// Every message the bench writes about the user's input passes here last:
// whatever of that input is in it shows escaped, never raw on the terminal.
int bench_failure(const std::string& message) {
    say(stderr, "testbench: " + visible(message, true) + "\n");
    // Gives back the exit status, so a caller can tell the failure and end with it in one return
    // statement.
    return EXIT_BENCH_ERROR;
}

std::string scenario_list() {
    std::string list;
    // Each entry starts with its own line break, so the list can be put straight after the colon
    // that ends the help text of --scenario, and an empty list adds nothing there.
    for (const scenario_info& s : builtin_scenarios())
        list += "\n  " + std::string(s.name) + ": " + std::string(s.description);
    return list;
}

// The names that a mistyped --scenario is compared with: the built-in scenarios, then those of the
// catalog. They are views and not copies, good only as long as the tables they point into.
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
    // Both limits come from BP_MAX_FAULTS, here and in the help of --fault, so the printed text
    // follows the constant when it changes.
    say(stdout, "Faults for --fault [STATION:]FAULT, STATION being slave (the default), master, cable (link faults\n"
                "only) or another station of the scenario; FAULT is NAME[:PARAM=VALUE,...]. A station takes at most " +
                std::to_string(BP_MAX_FAULTS) + "\nfaults of its own, the cable " + std::to_string(BP_MAX_FAULTS) +
                " link faults, counting the scenario's and the command line's together:\n\n");
    say(stdout, fault_catalog_text());
    return 0;
}

// The faults of a station or of the cable, as run_setup tells them.
void add_faults_of(std::vector<fault_given>& out, const std::vector<fault_placement>& placed) {
    // The first field says where the fault came from: "scenario" here, "--fault" for one from the
    // command line. The last puts the place before the canonical form, so a fault of the slave
    // reads slave:NAME.
    for (const fault_placement& p : placed)
        out.push_back({"scenario", p.text, p.where + ":" + p.canonical});
}

// The --fault options added to the scenario, each where it landed, and the
// scenario's own faults before them.
std::string add_fault_options(scenario& s, const std::vector<std::string>& options, std::vector<fault_given>& faults) {
    // The scenario's own faults have to be noted before the loop below places any option: a fault
    // already placed by --fault would be met here again and told twice, the first time as the
    // scenario's.
    for (const station_config& st : s.stations)
        add_faults_of(faults, st.faults);
    add_faults_of(faults, s.cable.faults);
    // The options go in one by one, each read against the scenario as the earlier ones left it.
    // The first error ends the loop with the earlier faults still in s, which does no harm as main
    // gives up then.
    for (const std::string& f : options) {
        fault_placement p;
        if (std::string e = read_fault_option(s, f, p); !e.empty())
            return e;
        // Noted before the placement, because place_fault is given p by move and its texts may be
        // gone afterwards. It joins the list only once the placement worked, so the list never
        // tells of a refused fault.
        fault_given told{"--fault", p.given, p.where + ":" + p.canonical};
        if (std::string e = place_fault(s, std::move(p)); !e.empty())
            return e;
        faults.push_back(std::move(told));
    }
    return "";
}

// The word that the run's setup holds for the scenario's operator. "none" can come only from a
// scenario, as choose_operator refuses it as a value of --operator.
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
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a kind is added without a name here.
    return "automatic";
}

// What the command line asked for, as given.
struct command_line {
    // Speed, timeout and seed stay text until main parses them, so that a message can quote what
    // the user typed. An empty speed or timeout text leaves main's own default in force.
    std::string json_path, junit_path, record_path, trace_path, html_path, chrome_trace_path, speed_text, timeout_text,
        seed_text, scenario_name = "default";
    // operator_args holds one or two words: the kind and, for scripted, the file of the script.
    std::vector<std::string> fault_options, operator_args;
    bool plain = false, no_wait = false, list_faults = false, faults_json = false;
    // Belongs to the CLI::App and is set by add_options. main asks it after parsing whether the
    // command was given, so it is good only while that app lives.
    CLI::App* faults_command = nullptr;
};

// Sets the text that stands below the options in --help. It is written by hand, so a change to the
// script lines, the scenario lines, the keys or the exit statuses has to be made here as well.
void describe(CLI::App& app) {
    app.footer("Operator script (--operator scripted FILE; scenario files take the same lines): one step a line,\n"
               "'#' starts a comment:\n"
               "  at 2s up 2                          at 2 s of virtual time turn switch 2 up\n"
               "  after \"turn down\" 500ms down 1 2 3  500 ms after the slave's message line first shows the text\n"
               "  after \"move all\" 1s up all          switches are 1 to 6 or all; one step may move both ways\n"
               "  never                               the operator does nothing more\n"
               "Times take ns, us, ms or s. Steps run in order, none before the step above it. A script, like a\n"
               "scenario file, is plain text of at most 16 MiB.\n\n"
               "Scenario file (--scenario FILE): changes the default scenario line by line: name, description,\n"
               "seed N, bound TIME, reaction TIME, station NAME [program=slave_station|master_station|none]\n"
               "[machine=N] [switches=N] [power=on|off] (or: station NAME absent), fault [STATION:]FAULT,\n"
               "cable present|absent, operator automatic|scripted|interactive|none, and operator steps.\n\n"
               "Live view: side by side from 161 columns, one screen at a time from 80x19 (80x24 shows every\n"
               "row the programs write). Keys: 1-6 move a switch (interactive operator), + and - pace, m as fast\n"
               "as possible, Tab the other screen when only one fits, q quit. When the run is over the final\n"
               "view stays until q, Enter or Esc (other keys do nothing there; --no-wait: it does not wait).\n"
               "A terminal that cannot move the cursor (TERM=dumb) gets the plain output.\n\n"
               "Reports (--json, --junit, --record, --trace) are written when the run is over, each whole or not\n"
               "at all; '-' writes one to standard output instead of the plain text.\n\n"
               "Exit status: 0 every row from 4 to 14 of the slave's board passed, 1 a row failed or was not done,\n"
               "2 the bench could not run the scenario (bad option, a station crashed, the run passed its bound\n"
               "in virtual time or its --timeout in wall time, the run was stopped).");
    // CLI11 copies these defaults into an option at the moment it is added, so describe has to run
    // before add_options. The help then shows no captured field values; the descriptions name the
    // defaults in words.
    app.option_defaults()->always_capture_default(false);
}

// Ties each option to a field of c by reference. Nothing is written until app.parse runs, so c has
// to outlive the parsing and must not be moved in between.
void add_options(CLI::App& app, command_line& c) {
    app.add_option("--json", c.json_path,
                   "write a JSON report (what ran, verdicts, screens, virtual time, trace digest, exit status);\n"
                   "- for standard output, alone")
        ->type_name("FILE");
    app.add_option("--junit", c.junit_path, "write a JUnit XML report: one testcase per board row")->type_name("FILE");
    app.add_option("--record", c.record_path, "write an asciicast v2 recording of the consoles (asciinema play FILE)")->type_name("FILE");
    app.add_option("--trace", c.trace_path, "write the trace (frames, link characters, interrupts, switch moves), one JSON object per line")->type_name("FILE");
    app.add_option("--html", c.html_path,
                   "write a picture of the session, one HTML file that loads nothing:\n"
                   "both final screens, the verdicts and a zoomable timeline")
        ->type_name("FILE");
    app.add_option("--chrome-trace", c.chrome_trace_path, "write the trace as Trace Event Format JSON, for Perfetto or chrome://tracing")
        ->type_name("FILE");
    app.add_option("--speed", c.speed_text,
                   "pace of the live view: virtual seconds per wall second (0.000001 to 1000000, at most six digits\n"
                   "after the point), or max (or 0) for as fast as possible; default 1 on a terminal; without the\n"
                   "live view the run is never paced")
        ->type_name("X");
    app.add_option("--timeout", c.timeout_text,
                   "stop a run still going after this many wall seconds, more than 0 with at most six digits after\n"
                   "the point (60, 0.5); the run ends with exit status 2, end wall_timeout")
        ->type_name("SECONDS");
    app.add_option("--scenario", c.scenario_name, "a built-in scenario, a fault catalog scenario ('testbench faults' lists them) or a scenario file\n(default: default):" + scenario_list())
        ->type_name("NAME|FILE");
    // An option that fills a vector would otherwise go on taking the words after it: in "--fault A
    // B", B would become a second fault. With extra arguments off, each --fault takes one value,
    // and B is left over for not_taken to tell.
    app.add_option("--fault", c.fault_options,
                   "break something: [STATION:]FAULT, STATION slave (the default), master or cable; repeatable;\n"
                   "'testbench faults' lists them. A station takes at most " + std::to_string(BP_MAX_FAULTS) +
                       " faults of its own, the cable " + std::to_string(BP_MAX_FAULTS) + " link faults")
        ->type_name("SPEC")
        ->allow_extra_args(false);
    // The parser checks only that there are one or two words. Whether the second is needed or out
    // of place depends on the first, which choose_operator looks at.
    app.add_option("--operator", c.operator_args,
                   "who moves the switches: automatic (follows the slave's instructions, the default),\n"
                   "scripted FILE (a script of steps), interactive (keys 1-6 at the live view)")
        ->type_name("automatic|scripted FILE|interactive")
        ->expected(1, 2);
    app.add_option("--seed", c.seed_text, "seed of the faults that act at random: 0 to 18446744073709551615, decimal or 0x hex")
        ->type_name("N");
    app.add_flag("--plain", c.plain, "plain text output even on a terminal (no live view, no pacing)");
    app.add_flag("--no-wait", c.no_wait, "at the end of a run in the live view, do not wait for q, Enter or Esc");
    app.set_version_flag("--version", std::string("testbench ") + BENCH_VERSION);

    // main treats this flag and the faults command alike, so either one prints the list and no
    // session runs.
    app.add_flag("--list-faults", c.list_faults, "the same as the faults command");
    // More commands (a campaign of scenarios) take their place beside this one.
    c.faults_command = app.add_subcommand("faults", "list the fault catalog's scenarios and the faults that --fault can set");
    // This --json belongs to the command and takes no value, unlike the session's --json FILE, so
    // "testbench faults --json" prints to standard output.
    c.faults_command->add_flag("--json", c.faults_json, "the same as JSON: the scenarios, and each fault's parameters and their ranges");
    // Registered for the help and to recognise the word in a later place. As the first argument it
    // goes to campaign_main before this parser exists; when the parser does meet it, main refuses
    // it.
    app.add_subcommand("campaign", "run the fault catalog (or random faults) and print the coverage matrix: testbench campaign --help");
    // None or one command: without any, a session runs.
    app.require_subcommand(0, 1);
}

// The first argument that the command line did not take, told with what
// was probably meant; one of the campaign's options points to the campaign.
// "" when every argument was taken.
std::string not_taken(const CLI::App& app, const char* first_argument) {
    // With true, the words left over by the commands are counted too, so a stray word after
    // "faults" is also told.
    const std::vector<std::string> extra = app.remaining(true);
    if (extra.empty())
        return "";
    const std::string name = option_name(extra.front());
    const std::vector<std::string> campaign = campaign_options();
    // Tried before the general message, since an option of the campaign is spelled right and only
    // stands in the wrong command line.
    if (!name.empty() && std::find(campaign.begin(), campaign.end(), name) != campaign.end()) {
        std::string example = shell_word(extra.front());
        // Builds an example that can be typed as it is. For "-j 4" the name is the whole first
        // word and "4" is no option, so both go in. A value joined to its option is already in the
        // first word, and a following option is left out.
        if (name == extra.front() && extra.size() > 1 && option_name(extra[1]).empty())
            example += " " + shell_word(extra[1]); // -j 4
        return quote(name) + " is an option of the campaign, not of a session: testbench campaign " + example +
               " (see testbench campaign --help)";
    }
    std::vector<std::string> options, commands;
    // CLI11 keeps long names without their dashes, so these are put back to compare with what the
    // user typed.
    for (const CLI::Option* o : app.get_options())
        for (const std::string& l : o->get_lnames())
            options.push_back("--" + l);
    // An empty filter asks for every registered command; called without an argument,
    // get_subcommands would give only those found on the command line.
    for (const CLI::App* command : app.get_subcommands({}))
        commands.push_back(command->get_name());
    // The comparison is by content and tells whether the word left over was the first argument,
    // the place where a command's name would stand.
    return unexpected_argument(extra, extra.front() == first_argument, options, commands) + " (see testbench --help)";
}

// The scenario a word most likely meant: itself when it is one, else the
// nearest name; "" when none is near.
std::string nearest_scenario(std::string_view word) {
    const std::vector<std::string_view> names = scenario_names();
    if (std::find(names.begin(), names.end(), word) != names.end())
        return std::string(word);
    return nearest_word(word, names);
}

// "buffer-stuck-bit" of "./buffer-stuck-bit.scn": the name a path may have
// been meant to give.
std::string_view path_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The search for the dot starts at the second character, so a leading dot does not end the
    // name. For "./buffer-stuck-bit.scn" the last part is "buffer-stuck-bit.scn", its dot is at 16
    // and the first 16 characters remain. ".scn" stays whole, and without a dot everything is
    // kept.
    return last.substr(0, last.find('.', 1));
}

// Neither a scenario's name nor a file that is there: says which was meant,
// and the names nearest to it.
std::string no_such_scenario(const std::string& name, int error) {
    // A view into name, used only while name lives.
    const std::string_view stem = path_stem(name);
    std::string near = nearest_word(name, scenario_names());
    // The whole word is tried first. Directories and a file ending can put a path too far from any
    // name, so its stem gets a second try, in which an exact match counts as well. The stem is
    // empty when the path ends in a slash.
    if (near.empty() && !stem.empty())
        near = nearest_scenario(stem);
    // A word equal to its stem has no directory and no ending, so it is told as a scenario's name
    // whatever the error was: "defalt" is no scenario, while "x/defalt.scn" is a file that does
    // not exist. Errors other than ENOENT add the system's reason.
    const std::string told =
        stem == name ? "no scenario " + quote(name) + ": neither a built-in one, one of the fault catalog nor a file of that name"
        : error == ENOENT ? "the scenario file " + quote(name) + " does not exist"
                          : "the scenario file " + quote(name) + " cannot be read: " + std::strerror(error);
    return told + (near.empty() ? "" : "; did you mean " + quote(near) + "?") +
           " (testbench --help lists the built-in scenarios, testbench faults those of the catalog)";
}

// The scenario: a built-in one, or a file (then file names it); "" or what is wrong.
std::string read_scenario(const std::string& name, scenario& s, std::string& file) {
    // Names come before files, so a file in the current directory that shares a scenario's name
    // has to be given with its path, such as ./default.
    if (find_builtin_scenario(name, s) || find_catalog_scenario(name, s))
        return "";
    struct stat info {};
    // Tells a name that leads nowhere, which earns a suggestion, from a file that is there but
    // cannot be used, which read_input_file explains. errno is passed on at once, before another
    // call can change it.
    if (stat(name.c_str(), &info) != 0)
        return no_such_scenario(name, errno);
    std::string text, error;
    if (!read_input_file(name, text, error))
        return error;
    const std::size_t slash = name.find_last_of('/');
    // The parser gets the file's name without its directories: "tests/a.scn" is handed over as
    // "a.scn".
    scenario_parse p = parse_scenario_file(text, slash == std::string::npos ? name : name.substr(slash + 1));
    if (!p.error.empty())
        return "scenario file " + quote(name) + ", " + p.error;
    // The scenario and the file name are set only after a good parse. For a scenario found by
    // name, file stays empty, and run passes it on like that.
    s = p.result;
    file = name;
    return "";
}

// --operator over the scenario's own operator (a script then names its file); "" or what is wrong.
std::string choose_operator(const std::vector<std::string>& args, scenario& s, run_setup& setup, std::string& script_file) {
    // Starts with the scenario's own operator; an accepted --operator below replaces it, so the
    // reports name the one that moved the switches.
    setup.op = operator_name(s.op.mode);
    if (args.empty())
        return "";
    const std::string& kind = args[0];
    if (kind == "automatic" || kind == "interactive") {
        // The parser lets a second word through for every kind, so "--operator automatic x" has to
        // be refused here.
        if (args.size() > 1)
            return "--operator " + kind + " takes no file, but " + quote(args[1]) + " follows";
        s.op.mode = kind == "automatic" ? operator_config::kind::automatic : operator_config::kind::interactive;
        // Drops the steps of the scenario's own script, which the new operator does not follow.
        // The scenario's reaction time stays and is the one the automatic operator uses.
        s.op.script.clear();
        setup.op = kind;
        return "";
    }
    if (kind == "scripted") {
        if (args.size() < 2)
            return "--operator scripted needs the script file: --operator scripted FILE";
        std::string text, error;
        if (!read_input_file(args[1], text, error))
            return "--operator scripted: " + error;
        script_parse p = parse_operator_script(text);
        if (!p.error.empty())
            return "operator script " + quote(args[1]) + ", " + p.error;
        // Changed only when the file was read and parsed without an error, so a bad script leaves
        // the scenario's operator as it was.
        s.op.mode = operator_config::kind::scripted;
        s.op.script = p.steps;
        script_file = args[1];
        setup.op = "scripted " + script_file;
        return "";
    }
    return "unknown operator " + quote(kind) + did_you_mean(kind, {"automatic", "scripted", "interactive"}) +
           " (automatic, scripted FILE or interactive)";
}

// Runs the scenario, on the live view when there is one, and writes the reports.
int run(const scenario& s, const command_line& c, const run_setup& setup, double speed, double timeout,
        const std::vector<std::string>& inputs) {
    // A reader gone from standard output ends the printing, not the writing of
    // the reports; a file past ulimit -f fails its write, told with its path.
    const report_write_signals quiet;
    report_file json{"--json", c.json_path}, junit{"--junit", c.junit_path}, recording{"--record", c.record_path},
        trace{"--trace", c.trace_path}, html{"--html", c.html_path}, chrome{"--chrome-trace", c.chrome_trace_path};
    const std::vector<report_file*> reports{&json, &junit, &recording, &trace, &html, &chrome};
    // Done before the session, so that a refused report path costs no run. An entry of inputs is
    // empty when the scenario or the operator came from no file.
    if (std::string e = prepare_reports(reports, inputs); !e.empty())
        return bench_failure(e);
    bool report_on_stdout = false;
    for (const report_file* r : reports)
        report_on_stdout = report_on_stdout || r->to_stdout();

    // Owned here for the whole run, as the session works with a reference to it.
    std::unique_ptr<bench_operator> op = make_operator(s.op);
    // Null for every other operator. The scenario can ask for the interactive one as well, so the
    // object is tested and not the command line.
    auto* keys_operator = dynamic_cast<interactive_operator*>(op.get());
    const bool on_terminal = !c.plain && isatty(STDOUT_FILENO) != 0;
    // Its moves come from keys pressed at the live view. Without one no switch would ever move, so
    // the run is refused before it starts.
    if (keys_operator != nullptr && !on_terminal)
        return bench_failure("the interactive operator needs the live view: run on a terminal, without --plain");

    std::unique_ptr<live_view> view;
    if (on_terminal) {
        std::string why;
        view = live_view::open(speed, keys_operator != nullptr, !c.no_wait, why);
        if (!view) {
            // Only the interactive operator depends on the view. With any other, the run goes on
            // and the plain report takes its place, the reason told on standard error.
            if (keys_operator != nullptr)
                return bench_failure("the interactive operator needs the live view, which cannot start: " + why);
            say(stderr, "testbench: no live view (" + why + "); plain output\n");
        }
    }

    session_options options;
    // Speed 0 is as fast as possible. With nobody watching there is nothing to pace, so --speed
    // has no effect without a view.
    options.speed = view ? speed : 0;
    options.timeout_seconds = timeout;
    options.setup = setup;
    const run_record record = run_session(s, *op, view.get(), options);
    // Closed before the printing below. Left to its destructor, the view would still be open while
    // the plain report is written to the same terminal.
    if (view)
        view->close();

    // With a report on standard output, that report is all it holds.
    if (!report_on_stdout)
        print_plain_report(stdout, record);

    const int status = exit_status_of(record);
    // Makes a writer that keeps its own copy of the text and says true only when every byte was
    // taken; an empty text counts as written.
    const auto text = [](const std::string& t) {
        return [t](std::FILE* f) { return std::fwrite(t.data(), 1, t.size(), f) == t.size(); };
    };
    // The texts are built before commit_reports is entered, and only for reports that are wanted,
    // since each is made from the whole record. The trace is written straight from the record when
    // its writer is called, which is fine by reference as record outlives the call.
    const std::string failed = commit_reports({
        {&json, text(json.wanted() ? json_report(record) : "")},
        {&junit, text(junit.wanted() ? junit_report(record) : "")},
        {&recording, text(recording.wanted() ? asciicast_recording(record) : "")},
        {&trace, [&record](std::FILE* f) { return write_trace_file(f, record); }},
        {&html, text(html.wanted() ? html_session_report(record) : "")},
        {&chrome, text(chrome.wanted() ? chrome_trace(record) : "")},
    });
    // A report that could not be written outweighs the verdict: a run whose rows all passed still
    // ends with EXIT_BENCH_ERROR.
    return failed.empty() ? status : bench_failure(failed);
}

} // namespace

// Settles everything the user gave before anything runs: first the command line, then the
// scenario, its faults, seed and operator, then pace and time limit. The first thing wrong is told
// and ends the program, so run gets only values that were accepted.
int main(int argc, char** argv) {
    // The campaign has a command line of its own.
    if (argc > 1 && std::string_view(argv[1]) == "campaign")
        return campaign_main(argc - 1, argv + 1);

    CLI::App app{"Runs a test session of the Network Packetmover Card kit on the virtual bench: the slave and the\n"
                 "master station on two virtual machines joined by the card network and a serial cable, with an\n"
                 "operator for the switch check. On a terminal it shows both consoles live; in a pipe it prints\n"
                 "the final screens and the verdicts as plain text.",
                 "testbench"};
    describe(app);
    command_line c;
    add_options(app, c);
    // What the parser does not take is told below, in the order given.
    app.allow_extras();
    // The commands exist already and do not pick up a setting made later on the app, so each has
    // to be told on its own.
    for (CLI::App* command : app.get_subcommands({}))
        command->allow_extras();
    // Handlers are tried from the top, and the types caught first all derive from ParseError. It
    // has to stay last, or --help and --version would end as failures of the bench.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ArgumentMismatch& e) {
        // An option at the very end with its value missing.
        const std::string last = option_name(argv[argc - 1]);
        if (!last.empty() && app.get_option_no_throw(last) != nullptr)
            return bench_failure(last + " needs a value (see testbench --help)");
        return bench_failure(std::string(e.what()) + " (see testbench --help)");
    } catch (const CLI::ParseError& e) {
        return bench_failure(std::string(e.what()) + " (see testbench --help)");
    }
    // Reached by "testbench --plain campaign". Checked before not_taken, which would otherwise
    // complain about the campaign's own options that follow.
    if (app.got_subcommand("campaign"))
        return bench_failure("campaign comes first, before any option: testbench campaign [OPTIONS] (see testbench campaign --help)");
    // Checked before the fault lists, so a stray word is told and not passed over when a list was
    // asked for.
    if (std::string e = not_taken(app, argc > 1 ? argv[1] : ""); !e.empty())
        return bench_failure(e);
    // Has to come before the next test: the flag is set only together with the faults command,
    // which on its own would print the plain list.
    if (c.faults_json) {
        say(stdout, catalog_json());
        return 0;
    }
    if (c.faults_command->parsed() || c.list_faults)
        return list_faults();

    run_setup setup;
    setup.command_line.assign(argv, argv + argc);
    scenario s;
    std::string scenario_file, script_file;
    // First of the steps that change s, because a scenario file replaces the whole of it; faults,
    // seed or operator set earlier would be lost.
    if (std::string e = read_scenario(c.scenario_name, s, scenario_file); !e.empty())
        return bench_failure(e);
    if (std::string e = add_fault_options(s, c.fault_options, setup.faults); !e.empty())
        return bench_failure(e);
    // Asks whether the option was given and not whether its text is empty, so parse_seed judges an
    // empty one too. Without --seed the scenario's seed stays.
    if (app.count("--seed") > 0 && !parse_seed(c.seed_text, s.seed))
        return bench_failure("--seed takes " + std::string(SEED_VALUES) + ", not " + quote(c.seed_text));
    if (std::string e = choose_operator(c.operator_args, s, setup, script_file); !e.empty())
        return bench_failure(e);
    // Copied after the options were applied, so the reports tell the seed the run really used.
    setup.seed = s.seed;
    setup.description = s.description;

    // Virtual seconds per wall second: at 1 a minute of the session takes a minute to watch, at 10
    // it takes six seconds.
    double speed = 1;
    if (!c.speed_text.empty() && !parse_speed(c.speed_text, speed))
        return bench_failure("--speed takes " + std::string(SPEED_VALUES) + ", not " + quote(c.speed_text));
    // Zero stands for no --timeout. The option itself takes only values above 0, so the two cannot
    // be confused.
    double timeout = 0;
    if (!c.timeout_text.empty() && !parse_wall_seconds(c.timeout_text, timeout))
        return bench_failure("--timeout takes " + std::string(WALL_SECONDS_VALUES) + ", not " + quote(c.timeout_text));
    return run(s, c, setup, speed, timeout, {scenario_file, script_file});
}
