// The testbench executable's command line: every bad option ends with exit
// status 2 and says why, before any station is started; whole runs through
// the executable give the exit status their board calls for, and reports
// that agree with each other.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <ostream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testbench/scenario/input_text.h"
#include "tests/support/bounded_wait.h"
#include "tests/testbench/bench_files.h"

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

// The status starts at -1, which a normal exit cannot give, since WEXITSTATUS yields 0 to 255. A
// child killed by a signal therefore stays apart from the statuses 0, 1 and 2 that the tests
// compare with.
struct outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class cli : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so this must be a writable
        // array and not a pointer to a literal. The name is copied into dir only after the call
        // has succeeded.
        char pattern[] = "/tmp/front_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A fatal failure in SetUp keeps googletest from running the test body, so a testbench
        // that was not built shows up as this one message rather than as a wrong exit status in
        // the test. TearDown still runs after it and removes the directory.
        ASSERT_EQ(access(testbench_path().c_str(), X_OK), 0) << "no testbench executable at " << testbench_path();
    }
    void TearDown() override {
        const std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(bounded_wait::run_shell(rm), 0);
    }

    // Writes the text and returns its path. The stream is a temporary that is destroyed at the end
    // of its statement, so the bytes are flushed and the file closed before a child process can
    // open it. A std::string is written by its length, which lets a text carry NUL bytes, and a
    // file already there under that name is replaced.
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // Runs testbench with the arguments (a shell word list), stdin from
    // /dev/null and stdout in a file: never a terminal.
    outcome run(const std::string& args) {
        // The paths are in single quotes but args is not, on purpose: the shell splits it into
        // words and runs substitutions such as $(printf ...), which some rows use to pass an
        // escape byte. An argument that holds a path must bring its own quotes. The redirections
        // truncate out and err, so these files hold the latest run only, while the returned
        // outcome keeps its own copies.
        const std::string cmd = "'" + testbench_path() + "' " + args + " </dev/null >'" + dir + "/out' 2>'" + dir + "/err'";
        const int w = bounded_wait::run_shell(cmd);
        outcome o;
        // w is a wait status as wait gives it, not an exit code, so it has to be unpacked with the
        // macros before it can be compared with 0, 1 or 2.
        o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        o.out = slurp(dir + "/out");
        o.err = slurp(dir + "/err");
        return o;
    }

    // Set by SetUp, without a slash at its end. The path holds no @ and no quote, and both matter:
    // the @ replacement in the tests relies on the first, the quoting in the shell commands on the
    // second.
    std::string dir;
};

// One refused command line. A row that leaves out the last field gets a null pointer from its
// initialiser, and the test then skips the check for words that must be absent.
struct bad_option {
    const char* name;
    const char* args;   // may use @ for the test's directory
    const char* saying; // a part of what stderr must say
    const char* not_saying = nullptr; // a part it must not say
};

// A failing row is named, not dumped as bytes.
void PrintTo(const bad_option& c, std::ostream* os) { *os << c.name; }

class cli_bad_options : public cli, public testing::WithParamInterface<bad_option> {};

// The input files are written for each row, whether it names them or not, so a row can refer to
// them through @ without any set-up of its own. The checks are EXPECTs, so one bad row reports its
// status, message and leftovers together.
TEST_P(cli_bad_options, exit_2_with_a_clear_message) {
    std::string args = GetParam().args;
    // The search starts again from the front after each replacement. It ends because each pass
    // takes one @ away and the directory's name brings none in.
    for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@'))
        args.replace(at, 1, dir);
    file("bad_script.txt", "after \"move all\" 600ms up all\nat 2s down 8\n");
    file("bad_scenario.txt", "station slave switches=99\n");
    file("bound_zero.txt", "bound 0s\n");
    // The length is given because a string built from the bare literal would stop at the NUL. The
    // nine bytes are the five of "name ", then a, the NUL, b and the line feed, so the NUL is at
    // column 7, as nul_in_scenario_shown expects.
    file("nul.txt", std::string("name a\0b\n", 9));
    file("bom.txt", "\xEF\xBB\xBF# a byte-order mark at the start is allowed\nfault irq\xEF\xBB\xBF.dead\n");
    // The literal is in two pieces because a hex escape takes in as many hex digits as follow it,
    // and E is one. The length is given so that the bytes after the embedded NULs are written too,
    // among them escape sequences that must not come back on stderr.
    file("junk.bin", std::string("\x7F" "ELF\x02\x01\x01\0\0\x1b[2J\x1b]0;pwned\x07", 20));
    file("good.txt", "bound 60s\n");
    const outcome o = run(args);
    EXPECT_EQ(o.status, 2) << "testbench " << args << "\nstderr: " << o.err;
    EXPECT_NE(o.err.find(GetParam().saying), std::string::npos) << "testbench " << args << "\nstderr: " << o.err;
    if (GetParam().not_saying != nullptr) {
        EXPECT_EQ(o.err.find(GetParam().not_saying), std::string::npos) << "testbench " << args << "\nstderr: " << o.err;
    }
    EXPECT_EQ(o.out.find("==== verdicts"), std::string::npos) << "no run should have happened:\n" << o.out;
    // No byte of the input reaches the terminal raw: only printable text and line feeds.
    for (const char c : o.err) {
        // The cast comes first because char may be signed, and a byte from 0x80 up would then be
        // negative and fail the comparison with 0x20. As it is, such bytes pass, while a tab, a
        // carriage return, an escape or 0x7F fails. int{b} makes the message print a number and
        // not a character.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F)) << "byte 0x" << std::hex << int{b} << " in\n" << o.err;
    }
    // An empty text alone would also be accepted from a report that was created and left blank.
    // The access call tells such a file from one that does not exist. The row two_reports_one_file
    // is the one that names r.json.
    EXPECT_TRUE(bench_files::slurp(dir + "/r.json").empty() && access((dir + "/r.json").c_str(), F_OK) != 0)
        << "a run refused leaves no report";
}

// A row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique here. The seed limits are those of 64 bits: 18446744073709551615
// is the largest, and one more is the first refused. In the printf rows the C++ literal doubles
// the backslash so that the shell's printf receives \033 and makes the escape byte, which the
// message must show as the four characters \x1B.
INSTANTIATE_TEST_SUITE_P(
    options, cli_bad_options,
    testing::Values(bad_option{"unknown_option", "--colour", "--colour"},
                    bad_option{"option_without_value", "--json", "--json"},
                    bad_option{"unknown_subcommand_word", "campain", "campain"},
                    bad_option{"seed_not_a_number", "--seed many", "--seed"},
                    bad_option{"seed_negative", "--seed -5", "--seed takes a number from 0 to 18446744073709551615"},
                    bad_option{"seed_past_64_bits", "--seed 99999999999999999999", "not \"99999999999999999999\""},
                    bad_option{"campaign_seed_past_64_bits", "campaign --random 1 --seed 18446744073709551616",
                               "--seed takes a number from 0 to 18446744073709551615"},
                    bad_option{"scenario_directory", "--scenario @", "it is a directory"},
                    bad_option{"scripted_directory", "--operator scripted @", "it is a directory"},
                    bad_option{"speed_not_a_number", "--speed fast", "--speed takes a number"},
                    bad_option{"speed_negative", "--speed -2", "--speed"},
                    bad_option{"speed_too_slow_to_show", "--speed 1e-9", "from 0.000001 to 1000000, or 0 or max"},
                    bad_option{"unknown_scenario", "--scenario nowhere", "no scenario \"nowhere\""},
                    bad_option{"bad_scenario_file", "--scenario @/bad_scenario.txt", "line 1: switches \"99\""},
                    bad_option{"unknown_fault", "--fault buffer.stuk_bit", "bad fault \"buffer.stuk_bit\""},
                    bad_option{"fault_bad_parameter", "--fault slave:buffer.stuck_bit:address=0x123,bit=9", "bit"},
                    bad_option{"cable_fault_not_a_link_fault", "--fault cable:irq.dead", "the cable takes only the link faults"},
                    bad_option{"unknown_operator", "--operator lazy", "unknown operator \"lazy\""},
                    bad_option{"scripted_without_file", "--operator scripted", "needs the script file"},
                    bad_option{"scripted_missing_file", "--operator scripted @/none.txt", "cannot read"},
                    bad_option{"scripted_bad_line", "--operator scripted @/bad_script.txt", "line 2: unknown switch \"8\""},
                    bad_option{"automatic_with_file", "--operator automatic @/bad_script.txt", "takes no file"},
                    bad_option{"interactive_off_a_terminal", "--operator interactive", "needs the live view"},
                    bad_option{"json_unwritable", "--json @/no/such/dir/r.json", "cannot write the --json report to \""},
                    // Messages that help: the word given, what is allowed, what was probably meant.
                    bad_option{"unknown_station", "--fault venus:irq.dead", "names the station \"venus\", which this scenario does not have"},
                    bad_option{"station_without_fault", "--fault master", "\"master\" is a station, not a fault"},
                    bad_option{"fault_slip", "--fault buffer.stuk_bit", "did you mean \"buffer.stuck_bit\"?"},
                    bad_option{"fault_family_left_out", "--fault dead", "did you mean \"irq.dead\"?"},
                    bad_option{"parameter_slip", "--fault buffer.stuck_bit:adress=1", "did you mean \"address\"?"},
                    bad_option{"scenario_slip", "--scenario buffer-stuck-bt", "did you mean \"buffer-stuck-bit\"?"},
                    bad_option{"operator_slip", "--operator automatc", "did you mean \"automatic\"?"},
                    bad_option{"probability_too_fine", "--fault network.lose_frame:probability=0.0000001",
                               "at most six digits after the point"},
                    bad_option{"bound_zero_says_what_is_allowed", "--scenario @/bound_zero.txt",
                               "bound \"0s\" is no time at all: bound must be more than 0 and at most"},
                    bad_option{"nul_in_scenario_shown", "--scenario @/nul.txt", "line 1, column 7: a NUL byte (\\0)"},
                    bad_option{"byte_order_mark_shown", "--scenario @/bom.txt", "unknown fault \"irq\\uFEFF.dead\""},
                    bad_option{"binary_scenario_not_echoed", "--scenario @/junk.bin", "the control character \\x7F"},
                    bad_option{"escape_in_an_option_shown", "--speed \"$(printf 'fa\\033[2Jst')\"", "not \"fa\\x1B[2Jst\""},
                    bad_option{"file_named", "--scenario @/good.txt --operator scripted @/bad_script.txt",
                               "bad_script.txt\", line 2"},
                    bad_option{"two_reports_one_file", "--json @/r.json --junit @/r.json", "--json and --junit both go to"},
                    bad_option{"two_reports_on_stdout", "--json - --trace -", "both go to standard output"},
                    bad_option{"report_over_the_scenario", "--scenario @/good.txt --record @/good.txt", "would overwrite"},
                    bad_option{"report_to_a_directory", "--junit @", "it is a directory"},
                    bad_option{"timeout_zero", "--timeout 0", "--timeout takes a number of wall seconds greater than 0"},
                    // Inputs that never end, ended at once.
                    bad_option{"scenario_of_endless_zeros", "--scenario /dev/zero",
                               "scenario file \"/dev/zero\", line 1, column 1: a NUL byte (\\0)"},
                    bad_option{"script_of_endless_zeros", "--operator scripted /dev/zero",
                               "operator script \"/dev/zero\", line 1, column 1: a NUL byte (\\0)"},
                    // A scenario file that is not there, said so, with the names near it and not every name.
                    bad_option{"scenario_file_missing", "--scenario ./nosuchfile.scn",
                               "the scenario file \"./nosuchfile.scn\" does not exist (testbench --help lists", "default:"},
                    bad_option{"scenario_file_missing_near_a_name", "--scenario @/buffer-stuck-bt.scn",
                               "buffer-stuck-bt.scn\" does not exist; did you mean \"buffer-stuck-bit\"?", "no-master"},
                    bad_option{"scenario_file_missing_escaped", "--scenario \"$(printf './x\\033[2J.scn')\"",
                               "the scenario file \"./x\\x1B[2J.scn\" does not exist"},
                    bad_option{"scenario_name_unknown_lists_nothing", "--scenario nowhere",
                               "neither a built-in one, one of the fault catalog nor a file of that name", "default:"},
                    // Arguments not taken: the first as given, with what was meant.
                    bad_option{"option_slip", "--plian", "unknown option \"--plian\", did you mean \"--plain\"?"},
                    bad_option{"first_of_two_told_first", "--plian --colour", "unknown option \"--plian\""},
                    bad_option{"command_slip", "campain", "unknown command \"campain\", did you mean \"campaign\"?"},
                    bad_option{"option_without_dashes", "--seed 3 plain", "unexpected argument \"plain\", did you mean \"--plain\"?"},
                    bad_option{"value_missing_at_the_end", "--fault irq.dead --fault", "--fault needs a value"},
                    bad_option{"campaign_after_an_option", "--plain campaign", "campaign comes first"},
                    // The campaign's options point to the campaign.
                    bad_option{"jobs_apart_is_the_campaigns", "-j 4", "\"-j\" is an option of the campaign, not of a session: testbench campaign -j 4"},
                    bad_option{"jobs_joined_is_the_campaigns", "-j4", "testbench campaign -j4 (see testbench campaign --help)"},
                    bad_option{"random_is_the_campaigns", "--random 20", "testbench campaign --random 20"},
                    // Limits stated where a value passes them.
                    bad_option{"timeout_too_fine", "--timeout 0.0000001", "with at most six digits after the point"},
                    bad_option{"speed_too_fine", "--speed 0.0000001", "(at most six digits after the point)"}),
    [](const testing::TestParamInfo<bad_option>& i) { return std::string(i.param.name); });

// One way of handing in a file that is too long. The option may be more than one word, as in
// "--operator scripted", because run leaves the splitting to the shell. The told text ends in a
// space, since the quoted path follows directly in the message.
struct too_long_case {
    const char* name;
    const char* option;
    const char* told; // before the path
};

void PrintTo(const too_long_case& c, std::ostream* os) { *os << c.name; }

class cli_input_past_the_bound : public cli, public testing::WithParamInterface<too_long_case> {};

// A file of comment lines one byte longer than the bound is refused where it passes it.
TEST_P(cli_input_past_the_bound, is_refused_where_it_passes_it) {
    std::string text(MOST_INPUT_BYTES + 1, '#');
    for (std::size_t i = 1023; i < text.size(); i += 1024)
        text[i] = '\n';
    const std::string path = file("long.txt", text);
    const outcome o = run(std::string(GetParam().option) + " '" + path + "'");
    EXPECT_EQ(o.status, 2) << o.err;
    // The parentheses are needed: they join the path into a std::string first, and told is then
    // added in front of it. Without them the expression would begin by adding two char pointers,
    // which does not compile.
    EXPECT_NE(o.err.find(GetParam().told + ("\"" + path + "\", line 16385, column 1: the file goes on past 16 MiB")),
              std::string::npos)
        << o.err;
}

INSTANTIATE_TEST_SUITE_P(inputs, cli_input_past_the_bound,
                         testing::Values(too_long_case{"scenario_file", "--scenario", "scenario file "},
                                         too_long_case{"operator_script", "--operator scripted", "operator script "}),
                         [](const testing::TestParamInfo<too_long_case>& i) { return std::string(i.param.name); });

TEST_F(cli, help_tells_every_option_and_exits_0) {
    const outcome o = run("--help");
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char* word : {"--json", "--junit", "--record", "--trace", "--speed", "--scenario", "--fault", "--operator",
                             "--seed", "--plain", "faults", "Exit status"})
        EXPECT_NE(o.out.find(word), std::string::npos) << "--help does not mention " << word << ":\n" << o.out;
}

// The limits that a value or a scenario meets are in the help, as they are.
TEST_F(cli, help_states_the_limits) {
    // Each limit is searched for as one unbroken piece, so a help text wrapped at another word
    // fails here although its meaning is the same. Change the wording or the wrapping and these
    // strings together.
    const outcome help = run("--help");
    EXPECT_EQ(help.status, 0) << help.err;
    for (const char* limit : {"(0.000001 to 1000000, at most six digits",
                              "more than 0 with at most six digits after", "A station takes at most 64 faults of its own, the cable 64 link faults",
                              "plain text of at most 16 MiB"})
        EXPECT_NE(help.out.find(limit), std::string::npos) << limit << "\n" << help.out;
    const outcome faults = run("faults");
    // This listing breaks the sentence after 64, unlike the help, so the line feed is part of the
    // text searched for.
    EXPECT_NE(faults.out.find("A station takes at most 64\nfaults of its own, the cable 64 link faults"), std::string::npos) << faults.out;
}

TEST_F(cli, faults_lists_the_catalog) {
    const outcome o = run("faults");
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char* name : {"buffer.stuck_bit", "irq.dead", "switches.stuck", "network.extra_station"})
        EXPECT_NE(o.out.find(name), std::string::npos) << "the fault list lacks " << name << ":\n" << o.out;
}

// The catalog for a machine: every scenario `testbench faults` lists, in
// its order, with its expectation as a campaign report writes it, and every
// fault kind with its parameters typed; the text listing stays as it is.
TEST_F(cli, faults_json_lists_the_scenarios_and_the_fault_kinds_with_their_ranges) {
    const outcome o = run("faults --json");
    EXPECT_EQ(o.status, 0) << o.err;
    // The last two arguments mean no callback and no exceptions. Text that is not JSON then gives
    // a discarded value, for which is_object() is false, and the test fails with the output shown
    // instead of ending in a throw. The other tests parse their reports the same way.
    const nlohmann::json j = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << o.out;
    const std::string text = run("faults").out;
    // Carried from one scenario to the next, this is what checks the order: each search begins
    // where the previous scenario was found, so one that the text lists earlier than the JSON does
    // is not found. The ASSERT stops the loop before npos could serve as a starting point.
    std::size_t at = 0;
    for (const nlohmann::json& s : j["scenarios"]) {
        const std::string name = s["name"].get<std::string>();
        // The pattern runs from one line feed to the next and includes the class in brackets, so a
        // name that is only the beginning of a longer one, or that is mentioned inside a
        // description, does not match.
        at = text.find("\n  " + name + "  [" + s["class"].get<std::string>() + "]\n", at);
        ASSERT_NE(at, std::string::npos) << name << " is not in the text listing, or not in its order";
        EXPECT_NE(text.find("expected: " + s["expected"]["summary"].get<std::string>(), at), std::string::npos) << name;
        EXPECT_TRUE(s["expected"].contains("rows") && s["expected"].contains("reason")) << s.dump(2);
    }
    // The fixed count has to be changed whenever a scenario is added to or taken from the catalog.
    // It also covers what the loop above cannot: an empty list would pass through that without a
    // single check.
    EXPECT_EQ(j["scenarios"].size(), 89u);
    // Keyed by name, so the checks below do not depend on the order in which the fault kinds are
    // listed.
    std::map<std::string, nlohmann::json> kinds;
    for (const nlohmann::json& f : j["faults"]) {
        kinds[f["name"].get<std::string>()] = f;
        EXPECT_NE(text.find(f["name"].get<std::string>() + "  " + f["description"].get<std::string>() + "\n"), std::string::npos)
            << f.dump(2);
    }
    ASSERT_EQ(kinds.count("buffer.stuck_bit"), 1u);
    // The dump can be compared as text because nlohmann::json keeps the keys of an object sorted,
    // in whatever order the program added them. The expected keys must therefore be in
    // alphabetical order too. The maximum 4095 is the 0xFFF shown under values. The index 0 also
    // fixes address as the first parameter.
    EXPECT_EQ(kinds["buffer.stuck_bit"]["parameters"][0].dump(),
              R"({"any":false,"default":null,"hex":true,"kind":"number","max":4095,"meaning":"buffer address of the cell","min":0,)"
              R"("name":"address","values":"0x000-0xFFF"})");
    ASSERT_EQ(kinds.count("network.lose_frame"), 1u);
    for (const nlohmann::json& p : kinds["network.lose_frame"]["parameters"]) {
        if (p["name"] == "kind") {
            EXPECT_EQ(p["words"].dump(), R"(["any","poll","poll_answer","message","ack","nak"])");
        }
        if (p["name"] == "probability") {
            // The meaning is taken from the report itself, so its wording is free to change, while
            // the other keys and values are fixed. Since the whole object is compared, an extra
            // key such as hex would fail it.
            EXPECT_EQ(p.dump(), R"({"default":"1","kind":"probability","max":1,"meaning":)" + p["meaning"].dump() +
                                    R"(,"min":0,"name":"probability","values":"0-1"})");
        }
    }
}

// What one whole run must end with. An empty failed_label matches no row, so it asks for no
// failure; an empty message_line does ask for something, namely that the line is blank.
struct run_case {
    const char* name;
    const char* args;
    int status;
    const char* failed_label;  // a row that must show failed, or ""
    const char* message_line;  // row 21 at the end
};

void PrintTo(const run_case& c, std::ostream* os) { *os << c.name; }

class cli_runs : public cli, public testing::WithParamInterface<run_case> {};

// Runs the bench once with three reports and checks them against each other as well as against the
// row: the JSON repeats the exit status of the process, its digest is computed afresh from the
// trace file, and the JUnit file has to load and count its tests.
TEST_P(cli_runs, exit_status_and_reports_follow_the_board) {
    const run_case& c = GetParam();
    const outcome o = run(std::string(c.args) + " --json '" + dir + "/r.json' --junit '" + dir + "/r.xml' --trace '" + dir + "/t.jsonl'");
    EXPECT_EQ(o.status, c.status) << "testbench " << c.args << "\nstdout:\n" << o.out << "\nstderr:\n" << o.err;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "an escape sequence off a terminal";
    EXPECT_NE(o.out.find("==== slave ===="), std::string::npos) << o.out;

    const nlohmann::json j = nlohmann::json::parse(slurp(dir + "/r.json"), nullptr, false);
    ASSERT_TRUE(j.is_object()) << "the JSON report does not parse";
    EXPECT_EQ(j["exit_status"], c.status);
    EXPECT_EQ(j["message_line"], c.message_line);
    // How much is checked depends on the status. With 0 each verdict must be passed. With 1 only
    // the named row must be failed, and the others are left open, because a run that stops early
    // may not have reached them. With 2 and no label, no verdict is looked at.
    for (const auto& [label, v] : j["verdicts"].items()) {
        if (label == c.failed_label) {
            EXPECT_EQ(v, "failed") << label;
        } else if (c.status == 0) {
            EXPECT_EQ(v, "passed") << label;
        }
    }
    // The digest is that of the trace file as written.
    const std::string trace = slurp(dir + "/t.jsonl");
    // An empty file has a valid digest as well, so without this check a trace that recorded
    // nothing could still agree with the report.
    EXPECT_FALSE(trace.empty());
    const std::string cmd = "sha256sum '" + dir + "/t.jsonl' > '" + dir + "/sum'";
    ASSERT_EQ(bounded_wait::run_shell(cmd), 0);
    // sha256sum prints the digest and then the file's name. 256 bits at four bits a digit are 64
    // hex digits, so the first 64 characters are the digest alone.
    EXPECT_EQ(slurp(dir + "/sum").substr(0, 64), j["trace_sha256"].get<std::string>());

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir + "/r.xml").c_str())) << slurp(dir + "/r.xml");
    // The count is 10 for each row of this suite, also for runs that end early: board rows that
    // were not done still appear as test cases.
    EXPECT_STREQ(doc.child("testsuites").child("testsuite").attribute("tests").value(), "10");
}

// The statuses stand for three ends: 0 when the board passes, 1 when a row of it fails, and 2 here
// for a run that passed its virtual time bound. That last one did start, unlike the refused
// command lines above that share its status, and so it still has to print the slave's screen and
// write its reports.
INSTANTIATE_TEST_SUITE_P(
    scenarios, cli_runs,
    testing::Values(run_case{"default_passes", "", 0, "", ""},
                    run_case{"dead_interrupt_fails_one_row", "--fault irq.dead", 1, "Interrupt test", ""},
                    run_case{"no_master", "--scenario no-master", 1, "Network echo test", "no other station found"},
                    run_case{"operator_away_passes_the_bound", "--scenario operator-away", 2, "",
                             " turn down ( off ) the dip switches one by one"}),
    [](const testing::TestParamInfo<run_case>& i) { return std::string(i.param.name); });

// The largest seed is a seed like any other, on both command lines.
TEST_F(cli, the_largest_seed_is_taken) {
    // With a probability of 0.5 the draws decide whether the board passes or fails, so the test
    // does not fix the status. It only rules out 2, the status of a refused option.
    const outcome run_with = run("--seed 18446744073709551615 --fault network.lose_frame:probability=0.5");
    EXPECT_NE(run_with.status, 2) << run_with.err;
    const outcome campaign = run("campaign --random 1 --seed 18446744073709551615");
    EXPECT_NE(campaign.status, 2) << campaign.err;
    // Reading the seed back from the output shows that it went through whole, neither wrapped
    // round nor cut to fewer bits.
    EXPECT_NE(campaign.out.find("from seed 18446744073709551615"), std::string::npos) << campaign.out;
}

TEST_F(cli, a_run_repeats_byte_for_byte) {
    // Both runs use this same string, down to the report paths. The JSON report contains the
    // command line, so different file names would make the two reports differ even if the runs
    // were identical.
    const std::string args = "--scenario switch-back-up --json '" + dir + "/a.json' --record '" + dir + "/a.cast'";
    const outcome first = run(args);
    // The first run's reports have to be read before the second run starts, because that one
    // writes to the same two files.
    const std::string json1 = slurp(dir + "/a.json"), cast1 = slurp(dir + "/a.cast");
    const outcome second = run(args);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out, second.out) << "the plain output differs between two runs";
    EXPECT_EQ(json1, slurp(dir + "/a.json")) << "the JSON report differs between two runs";
    EXPECT_EQ(cast1, slurp(dir + "/a.cast")) << "the recording differs between two runs";
}

// --- the reports say what ran ------------------------------------------

struct setup_case {
    const char* name;
    const char* args;      // may use @ for the test's directory
    const char* scenario;
    // The order matters: faults of the scenario come first, then those given with --fault, and the
    // reports must list them the same way. The canonical form writes out what was left open:
    // irq.dead becomes slave:irq.dead, and link.drop:index=2 on the cable gains direction=both and
    // probability=1.
    std::vector<std::vector<std::string>> faults; // from, given, canonical
    std::uint64_t seed;
    const char* op;        // may use @
};

void PrintTo(const setup_case& c, std::ostream* os) { *os << c.name; }

class cli_what_ran : public cli, public testing::WithParamInterface<setup_case> {};

// Replaces each @ with the directory. The search goes on behind the text just inserted, so the
// loop would end even for a directory whose own name held an @.
std::string at_dir(std::string text, const std::string& dir) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

TEST_P(cli_what_ran, is_in_every_report) {
    const setup_case& c = GetParam();
    // The file brings its own seed and its own faults, one for a station and one for the cable.
    // Its row gives no --seed, so the 9 expected there can only come from this file; rows without
    // any seed expect 1.
    file("faulty.txt", "name faulty\ndescription a stuck bit and a lazy cable\nseed 9\n"
                       "fault buffer.stuck_bit:address=0x123,bit=3,value=1\nfault cable:link.drop:index=2\n");
    file("steps.txt", "after \"move all dip switches\" 600ms up all\nafter \"turn down\" 600ms down all\n");
    const std::string args = at_dir(c.args, dir);
    const outcome o = run(args + " --json '" + dir + "/r.json' --junit '" + dir + "/r.xml'");
    // Status 0 or 1 will do, since several rows place faults that may fail the board. With 2 the
    // run was refused or did not finish, and comparing its reports would only add noise.
    ASSERT_NE(o.status, 2) << "testbench " << args << "\n" << o.err;

    const nlohmann::json j = nlohmann::json::parse(slurp(dir + "/r.json"), nullptr, false);
    ASSERT_TRUE(j.is_object()) << slurp(dir + "/r.json");
    EXPECT_EQ(j["scenario"], c.scenario);
    // Fatal, because the loop below indexes the array up to the expected count, and reading past
    // the end of a const JSON array is undefined.
    ASSERT_EQ(j["faults"].size(), c.faults.size()) << j["faults"].dump(2);
    for (std::size_t i = 0; i < c.faults.size(); ++i) {
        EXPECT_EQ(j["faults"][i]["from"], c.faults[i][0]) << j["faults"].dump(2);
        EXPECT_EQ(j["faults"][i]["given"], c.faults[i][1]) << j["faults"].dump(2);
        EXPECT_EQ(j["faults"][i]["canonical"], c.faults[i][2]) << j["faults"].dump(2);
    }
    EXPECT_EQ(j["seed"], c.seed);
    EXPECT_EQ(j["operator"], at_dir(c.op, dir));
    EXPECT_FALSE(j["bench_version"].get<std::string>().empty());
    ASSERT_TRUE(j["command_line"].is_array());
    EXPECT_EQ(j["command_line"][0], testbench_path());
    // The junit path is last because the run above appends it last. The redirections that follow
    // it in the shell command belong to the shell and do not reach the program's arguments.
    EXPECT_EQ(j["command_line"].back(), dir + "/r.xml") << "the arguments as given, last one included";

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir + "/r.xml").c_str())) << slurp(dir + "/r.xml");
    const pugi::xml_node properties = doc.child("testsuites").child("testsuite").child("properties");
    // A run with several faults has several properties of that name, so they are collected in a
    // loop, in document order. Looking one up by its attribute gives the first match only, which
    // is enough for seed, operator and command_line.
    std::vector<std::string> fault_properties;
    for (const pugi::xml_node p : properties.children("property"))
        if (std::string(p.attribute("name").value()) == "fault")
            fault_properties.emplace_back(p.attribute("value").value());
    ASSERT_EQ(fault_properties.size(), c.faults.size());
    // rfind with position 0 can match only at the very start, so this tests for a prefix: the
    // canonical fault followed by an opening bracket. What stands inside the brackets is not
    // compared.
    for (std::size_t i = 0; i < c.faults.size(); ++i)
        EXPECT_EQ(fault_properties[i].rfind(c.faults[i][2] + " (", 0), 0u) << fault_properties[i];
    EXPECT_STREQ(properties.find_child_by_attribute("property", "name", "seed").attribute("value").value(),
                 std::to_string(c.seed).c_str());
    EXPECT_EQ(properties.find_child_by_attribute("property", "name", "operator").attribute("value").value(), at_dir(c.op, dir));
    EXPECT_NE(std::string(properties.find_child_by_attribute("property", "name", "command_line").attribute("value").value())
                  .find("--json"),
              std::string::npos);

    // The spaces are part of the check, because the summary pads its labels to one column. The
    // seed and operator lines are matched up to their line feed, so that an expected seed of 1 is
    // not satisfied by a line that says 17.
    EXPECT_NE(o.out.find("Scenario                  " + std::string(c.scenario)), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Seed                      " + std::to_string(c.seed) + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Operator                  " + at_dir(c.op, dir) + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Command line              "), std::string::npos) << o.out;
    for (const auto& f : c.faults)
        EXPECT_NE(o.out.find("Fault                     " + f[2] + " ("), std::string::npos) << o.out;
    // A run without faults must say so in a line of its own; the loop above checks nothing when
    // the list is empty.
    if (c.faults.empty()) {
        EXPECT_NE(o.out.find("Faults                    none\n"), std::string::npos) << o.out;
    }
}

// The rows cover the places a setting can come from: the defaults, the command line, a built-in
// scenario, a scenario file, and a mixture of them. The operator's name shows its source too: a
// script file is named after the word scripted, while steps that belong to the scenario give the
// word alone.
INSTANTIATE_TEST_SUITE_P(
    runs, cli_what_ran,
    testing::Values(
        setup_case{"default", "", "default", {}, 1, "automatic"},
        setup_case{"fault_on_the_command_line", "--fault irq.dead --seed 7", "default",
                   {{"--fault", "irq.dead", "slave:irq.dead"}}, 7, "automatic"},
        setup_case{"faults_of_a_builtin_and_of_the_option", "--scenario buffer-stuck-bit --fault master:network.lose_frame:kind=poll",
                   "buffer-stuck-bit",
                   {{"scenario", "buffer.stuck_bit:address=0x123,bit=3,value=1", "slave:buffer.stuck_bit:address=0x123,bit=3,value=1"},
                    {"--fault", "master:network.lose_frame:kind=poll",
                     "master:network.lose_frame:kind=poll,index=0,probability=1,direction=out"}},
                   1, "automatic"},
        setup_case{"scenario_file_with_a_cable_fault", "--scenario @/faulty.txt", "faulty",
                   {{"scenario", "buffer.stuck_bit:address=0x123,bit=3,value=1", "slave:buffer.stuck_bit:address=0x123,bit=3,value=1"},
                    {"scenario", "link.drop:index=2", "cable:link.drop:direction=both,index=2,probability=1"}},
                   9, "automatic"},
        setup_case{"scripted_operator_names_its_file", "--operator scripted @/steps.txt", "default", {}, 1,
                   "scripted @/steps.txt"},
        setup_case{"builtin_with_steps", "--scenario switch-back-up", "switch-back-up", {}, 1, "scripted"}),
    [](const testing::TestParamInfo<setup_case>& i) { return std::string(i.param.name); });

TEST_F(cli, the_plain_summary_ends_with_the_first_failure) {
    const outcome o = run("--scenario no-master");
    EXPECT_EQ(o.status, 1) << o.err;
    const std::string last = "First failure             Network echo test failed: \"no other station found\"\n";
    // Fatal, because the sizes are unsigned: with an output shorter than the expected line, the
    // subtraction below would wrap round to a huge position and substr would throw.
    ASSERT_GE(o.out.size(), last.size());
    EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last) << o.out;
    const outcome passed = run("");
    EXPECT_EQ(passed.out.find("First failure"), std::string::npos) << "nothing failed:\n" << passed.out;
}

TEST_F(cli, json_to_stdout_is_the_json_alone) {
    const outcome o = run("--scenario buffer-stuck-bit --json -");
    EXPECT_EQ(o.status, 1) << o.err;
    // The whole of standard output is parsed as one document, so a single line of the plain
    // summary before or after the JSON makes it fail.
    const nlohmann::json j = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << "standard output is not one JSON document:\n" << o.out;
    EXPECT_EQ(j["scenario"], "buffer-stuck-bit");
    EXPECT_EQ(j["first_failure"], "Buffer ram data test failed (the message line is empty)");
}

TEST_F(cli, junit_skips_the_rows_not_done_and_says_why) {
    const outcome o = run("--scenario buffer-stuck-bit --junit '" + dir + "/r.xml'");
    EXPECT_EQ(o.status, 1) << o.err;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir + "/r.xml").c_str())) << slurp(dir + "/r.xml");
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_STREQ(suite.attribute("failures").value(), "1") << "one stuck bit is one failed check";
    // One failure and eight skipped leave one of the ten rows, which ran and passed before the run
    // stopped.
    EXPECT_STREQ(suite.attribute("skipped").value(), "8");
    EXPECT_STREQ(suite.attribute("errors").value(), "0");
    const pugi::xml_node rx = suite.find_child_by_attribute("testcase", "name", "Reception test");
    // pugixml gives empty handles for a node or attribute that is not there, and their value is an
    // empty string. A missing test case therefore fails the comparison and does not crash the
    // test.
    EXPECT_STREQ(rx.child("skipped").attribute("message").value(),
                 "not done, the run stopped before it: Buffer ram data test failed (the message line is empty)");
    EXPECT_FALSE(suite.find_child_by_attribute("testcase", "name", "Buffer ram data test").child("failure").empty());
}

TEST_F(cli, a_run_past_its_timeout_stops_and_says_so) {
    // Days of virtual time: no machine gets there in the wall time given.
    file("long.txt", "bound 900000s\nafter \"move all dip switches\" 600ms up all\nnever\n");
    // The bound in the file is 900000 s, more than ten days of virtual time, against half a second
    // of wall time, so the timeout is reached first. The status alone would not show this, because
    // a refused option and a passed bound give 2 as well; the report's end and error fields tell
    // them apart.
    const outcome o = run("--scenario '" + dir + "/long.txt' --timeout 0.5 --json '" + dir + "/r.json'");
    EXPECT_EQ(o.status, 2) << o.out << o.err;
    const nlohmann::json j = nlohmann::json::parse(slurp(dir + "/r.json"), nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["end"], "wall_timeout");
    EXPECT_NE(j["error"].get<std::string>().find("timeout of 0.5 s of wall time (--timeout)"), std::string::npos) << j["error"];
    EXPECT_NE(o.out.find("Bench error               the run went on longer than its timeout"), std::string::npos) << o.out;
}

TEST_F(cli, a_refused_run_keeps_the_report_that_was_there) {
    // The interactive operator is refused because run sends stdout to a file. The --json path
    // itself is fine, so nothing but the order of work in the program protects this text: it must
    // not open or truncate the report before the refusal.
    file("r.json", "the report of an earlier run\n");
    const outcome o = run("--operator interactive --json '" + dir + "/r.json'");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(slurp(dir + "/r.json"), "the report of an earlier run\n") << "the report was cut short by a run that never ran";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. Of the three expected, err and out are the files that run itself redirects into.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"err", "out", "r.json"})) << "a temporary file was left beside the report";
}

TEST_F(cli, a_report_through_a_link_goes_where_the_link_points) {
    // The target is created first, so the link points to a file that exists when the report is
    // written.
    file("real.json", "");
    ASSERT_EQ(symlink((dir + "/real.json").c_str(), (dir + "/link.json").c_str()), 0);
    const outcome o = run("--json '" + dir + "/link.json'");
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat st {};
    // lstat looks at the link itself. stat would follow it and describe a regular file in either
    // case, and a link replaced by a file would go unnoticed. The report is then read by the
    // target's own path, which shows that the text arrived there.
    ASSERT_EQ(lstat((dir + "/link.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_TRUE(nlohmann::json::parse(slurp(dir + "/real.json"), nullptr, false).is_object()) << slurp(dir + "/real.json");
}

} // namespace
