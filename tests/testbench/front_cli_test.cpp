// The testbench executable's command line: every bad option ends with exit
// status 2 and says why, before any station is started; whole runs through
// the executable give the exit status their board calls for, and reports
// that agree with each other.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <ostream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/testbench/bench_files.h"

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

struct outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class cli : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/front_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(access(testbench_path().c_str(), X_OK), 0) << "no testbench executable at " << testbench_path();
    }
    void TearDown() override {
        const std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // Runs testbench with the arguments (a shell word list), stdin from
    // /dev/null and stdout in a file: never a terminal.
    outcome run(const std::string& args) {
        const std::string cmd = "'" + testbench_path() + "' " + args + " </dev/null >'" + dir + "/out' 2>'" + dir + "/err'";
        const int w = std::system(cmd.c_str());
        outcome o;
        o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        o.out = slurp(dir + "/out");
        o.err = slurp(dir + "/err");
        return o;
    }

    std::string dir;
};

struct bad_option {
    const char* name;
    const char* args;   // may use @ for the test's directory
    const char* saying; // a part of what stderr must say
};

// A failing row is named, not dumped as bytes.
void PrintTo(const bad_option& c, std::ostream* os) { *os << c.name; }

class cli_bad_options : public cli, public testing::WithParamInterface<bad_option> {};

TEST_P(cli_bad_options, exit_2_with_a_clear_message) {
    std::string args = GetParam().args;
    for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@'))
        args.replace(at, 1, dir);
    file("bad_script.txt", "after \"move all\" 600ms up all\nat 2s down 8\n");
    file("bad_scenario.txt", "station slave switches=99\n");
    const outcome o = run(args);
    EXPECT_EQ(o.status, 2) << "testbench " << args << "\nstderr: " << o.err;
    EXPECT_NE(o.err.find(GetParam().saying), std::string::npos) << "testbench " << args << "\nstderr: " << o.err;
    EXPECT_EQ(o.out.find("==== verdicts"), std::string::npos) << "no run should have happened:\n" << o.out;
}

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
                    bad_option{"json_unwritable", "--json @/no/such/dir/r.json", "cannot write"}),
    [](const testing::TestParamInfo<bad_option>& i) { return std::string(i.param.name); });

TEST_F(cli, help_tells_every_option_and_exits_0) {
    const outcome o = run("--help");
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char* word : {"--json", "--junit", "--record", "--trace", "--speed", "--scenario", "--fault", "--operator",
                             "--seed", "--plain", "faults", "Exit status"})
        EXPECT_NE(o.out.find(word), std::string::npos) << "--help does not mention " << word << ":\n" << o.out;
}

TEST_F(cli, faults_lists_the_catalog) {
    const outcome o = run("faults");
    EXPECT_EQ(o.status, 0) << o.err;
    for (const char* name : {"buffer.stuck_bit", "irq.dead", "switches.stuck", "network.extra_station"})
        EXPECT_NE(o.out.find(name), std::string::npos) << "the fault list lacks " << name << ":\n" << o.out;
}

struct run_case {
    const char* name;
    const char* args;
    int status;
    const char* failed_label;  // a row that must show failed, or ""
    const char* message_line;  // row 21 at the end
};

void PrintTo(const run_case& c, std::ostream* os) { *os << c.name; }

class cli_runs : public cli, public testing::WithParamInterface<run_case> {};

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
    for (const auto& [label, v] : j["verdicts"].items()) {
        if (label == c.failed_label) {
            EXPECT_EQ(v, "failed") << label;
        } else if (c.status == 0) {
            EXPECT_EQ(v, "passed") << label;
        }
    }
    // The digest is that of the trace file as written.
    const std::string trace = slurp(dir + "/t.jsonl");
    EXPECT_FALSE(trace.empty());
    const std::string cmd = "sha256sum '" + dir + "/t.jsonl' > '" + dir + "/sum'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(dir + "/sum").substr(0, 64), j["trace_sha256"].get<std::string>());

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir + "/r.xml").c_str())) << slurp(dir + "/r.xml");
    EXPECT_STREQ(doc.child("testsuites").child("testsuite").attribute("tests").value(), "10");
}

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
    const outcome run_with = run("--seed 18446744073709551615 --fault network.lose_frame:probability=0.5");
    EXPECT_NE(run_with.status, 2) << run_with.err;
    const outcome campaign = run("campaign --random 1 --seed 18446744073709551615");
    EXPECT_NE(campaign.status, 2) << campaign.err;
    EXPECT_NE(campaign.out.find("from seed 18446744073709551615"), std::string::npos) << campaign.out;
}

TEST_F(cli, a_run_repeats_byte_for_byte) {
    const std::string args = "--scenario switch-back-up --json '" + dir + "/a.json' --record '" + dir + "/a.cast'";
    const outcome first = run(args);
    const std::string json1 = slurp(dir + "/a.json"), cast1 = slurp(dir + "/a.cast");
    const outcome second = run(args);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out, second.out) << "the plain output differs between two runs";
    EXPECT_EQ(json1, slurp(dir + "/a.json")) << "the JSON report differs between two runs";
    EXPECT_EQ(cast1, slurp(dir + "/a.cast")) << "the recording differs between two runs";
}

} // namespace
