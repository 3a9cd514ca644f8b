// The pictures through the testbench executable: a path that cannot be
// written costs no run, and the pictures of one run agree with its other
// reports.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/bounded_wait.h"
#include "tests/testbench/bench_files.h"

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

// Runs the testbench executable through a shell and checks its exit status and the files it
// leaves. Each test gets a new folder under /tmp; run() sends both output streams there and keeps
// the error text in err for the assertions, and TearDown deletes the folder. The parameterised
// suite gives command lines that must be refused, while the two plain tests search the reports of
// a failed run and of a campaign.
class pictures_cli : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X's, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pictures_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(access(testbench_path().c_str(), X_OK), 0) << "no testbench executable at " << testbench_path();
    }
    void TearDown() override {
        const std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(bounded_wait::run_shell(rm), 0);
    }
    // The shell splits args into words, so callers put their own quotes round paths. A program
    // that did not exit normally gives -1, which no exit status can equal.
    int run(const std::string& args) {
        const std::string cmd = "'" + testbench_path() + "' " + args + " </dev/null >'" + dir + "/out' 2>'" + dir + "/err'";
        const int w = bounded_wait::run_shell(cmd);
        err = slurp(dir + "/err");
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    }
    std::string dir, err;
};

struct unwritable_case {
    const char* name;
    const char* args;
    const char* saying;
};

void PrintTo(const unwritable_case& c, std::ostream* os) { *os << c.name; }

// pictures_cli already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class pictures_unwritable : public pictures_cli, public testing::WithParamInterface<unwritable_case> {};

TEST_P(pictures_unwritable, exit_2_before_any_run) {
    EXPECT_EQ(run(GetParam().args), 2);
    EXPECT_NE(err.find(GetParam().saying), std::string::npos) << err;
    EXPECT_EQ(slurp(dir + "/out"), "") << "a run was made";
}

const unwritable_case UNWRITABLE[] = {
    {"html", "--html /nonexistent/session.html", "cannot write the --html report to \"/nonexistent/session.html\""},
    {"chrome_trace", "--chrome-trace /nonexistent/session.json",
     "cannot write the --chrome-trace report to \"/nonexistent/session.json\""},
    {"html_and_json_both_to_stdout", "--html - --json -", "both go to standard output"},
    {"campaign_html", "campaign --only healthy --html /nonexistent/campaign.html",
     "cannot write the --html report to \"/nonexistent/campaign.html\": its folder \"/nonexistent\""},
    {"campaign_html_without_file", "campaign --html", "--html needs a value"},
};

INSTANTIATE_TEST_SUITE_P(paths, pictures_unwritable, testing::ValuesIn(UNWRITABLE),
                         [](const testing::TestParamInfo<unwritable_case>& row) { return std::string(row.param.name); });

// Every trace record is one instant of the Trace Event file; the checks and
// the flights are the only events added; the digests and the exit status agree.
TEST_F(pictures_cli, a_failed_run_draws_what_its_reports_say) {
    ASSERT_EQ(run("--scenario irq-dead --html '" + dir + "/s.html' --chrome-trace '" + dir + "/s.trace.json' --json '" + dir +
                  "/s.json' --trace '" + dir + "/s.jsonl'"),
              1)
        << err;
    const nlohmann::json report = nlohmann::json::parse(slurp(dir + "/s.json"));
    const nlohmann::json trace = nlohmann::json::parse(slurp(dir + "/s.trace.json"));
    EXPECT_EQ(trace["otherData"]["trace_sha256"], report["trace_sha256"]);
    EXPECT_EQ(trace["otherData"]["exit_status"], report["exit_status"]);
    std::size_t records = 0;
    const std::string lines = slurp(dir + "/s.jsonl");
    // Counts newlines, so a last record counts only if its line is ended.
    for (char c : lines)
        records += c == '\n' ? 1u : 0u;
    std::size_t instants = 0, checks = 0, flights = 0, ended = 0;
    for (const nlohmann::json& e : trace["traceEvents"]) {
        const std::string ph = e["ph"];
        instants += ph == "i" ? 1u : 0u;
        // The category is looked up only once the phase is X: on a const json, operator[] with an
        // absent key is undefined behaviour, and other events need not carry one.
        checks += ph == "X" && e["cat"] == "check" ? 1u : 0u;
        flights += ph == "b" ? 1u : 0u;
        ended += ph == "e" ? 1u : 0u;
    }
    EXPECT_EQ(instants, records);
    EXPECT_EQ(flights, ended);
    // Without this, a file with no flights at all would pass the line above as 0 == 0.
    EXPECT_GT(flights, 0u);
    EXPECT_EQ(checks, 10u); // every row of the board came to a verdict
    const std::string html = slurp(dir + "/s.html");
    EXPECT_NE(html.find("Failed: Interrupt test"), std::string::npos);
    EXPECT_NE(html.find("<tr data-row=\"12\" class=\"failing\">"), std::string::npos);
}

TEST_F(pictures_cli, a_campaign_draws_each_of_its_runs) {
    // The campaign must exit with 0 although irq-dead, run alone in the test above, exits with 1.
    ASSERT_EQ(run("campaign --only healthy --only irq-dead --html '" + dir + "/c.html'"), 0) << err;
    const std::string html = slurp(dir + "/c.html");
    // The closing quote is part of each text searched for, so run-1 is not found inside run-10.
    for (const char* id : {"id=\"coverage\"", "id=\"run-1\"", "id=\"screen-slave-2\"", "id=\"screen-master-2\""})
        EXPECT_NE(html.find(id), std::string::npos) << id;
    EXPECT_NE(html.find("the scenarios picked with --only"), std::string::npos);
}

} // namespace
