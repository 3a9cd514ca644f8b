// The campaign as a command, on a stand-in bench: the shards of a campaign
// merged give the whole campaign's matrix, JSON, JUnit and exit status byte
// for byte; a campaign stopped by a signal writes reports of every run it
// finished that say so; a merge of reports that are not one whole campaign
// says which is wrong; the progress off a terminal comes every few seconds.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "testbench/campaign/campaign_merge.h"
#include "testbench/campaign/campaign_run.h"
#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"
#include "tests/testbench/campaign_support.h"

using namespace campaign_support;
using bench_files::slurp;

namespace {

// Agrees with every expectation but two: the interrupt check passes where
// irq-dead should fail it, and the run of master-absent dies.
observed_outcome bench_with_two_surprises(const scenario& s) {
    // The runner is called in the run's own forked process, so _exit ends that process and not the
    // test. No observation comes back, and the campaign counts the run as not made.
    if (s.name == "master-absent")
        ::_exit(9);
    observed_outcome o = agreeing_bench(s);
    // Verdict and cell text change together, as they would on the board. irq-dead expects row 12
    // to fail, so a pass there makes this run a mismatch.
    if (s.name == "irq-dead") {
        o.rows[at(12)] = verdict::passed;
        o.cells[at(12)] = "passed";
    }
    return o;
}

// The fixture for tests that run a whole command: each test has its own temporary directory, and
// every stream and report of a command goes to a file in it, named after the run.
class command : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so the pattern has to be an array that
        // can be changed and not a string literal.
        char pattern[] = "/tmp/campaign_command_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // What one command left behind: its exit status, its two streams and its two reports, as text.
    // Campaign and merge both come back in this form, so they can be compared field by field.
    struct left {
        int status = -1;
        std::string out, err, json, junit;
    };

    // Runs the command with its standard output and error in files, and reads what it left.
    template <class Command> left run(const std::string& name, Command&& what) {
        const std::string out_path = dir + "/" + name + ".out", err_path = dir + "/" + name + ".err";
        std::FILE* out = std::fopen(out_path.c_str(), "w");
        std::FILE* err = std::fopen(err_path.c_str(), "w");
        left l;
        l.status = what(out, err, report_files{path(name + ".json"), path(name + ".xml"), ""});
        // Both streams are closed before their files are read: text still in a stdio buffer
        // reaches the file at fclose, and reading earlier could miss the end of it.
        std::fclose(out);
        std::fclose(err);
        l.out = slurp(out_path);
        l.err = slurp(err_path);
        l.json = slurp(path(name + ".json"));
        l.junit = slurp(path(name + ".xml"));
        return l;
    }

    // The request is taken by value because the lambda writes this run's report paths into it. A
    // caller can therefore use one request for several runs, changing just the shard in between.
    left campaign(const std::string& name, campaign_request request, const scenario_runner& runner = bench_with_two_surprises) {
        return run(name, [&](std::FILE* out, std::FILE* err, const report_files& files) {
            request.files = files;
            return run_campaign_command(request, runner, out, err);
        });
    }

    // Goes through run() as campaign() does, so a merge leaves the same set of files. The reports
    // are full paths, in the order in which the merge is to get them.
    left merge(const std::string& name, const std::vector<std::string>& reports) {
        return run(name, [&](std::FILE* out, std::FILE* err, const report_files& files) {
            return merge_shard_reports(reports, files, out, err);
        });
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

// One campaign and the way it is cut: the number of shards, and how many runs go on at a time in
// the whole campaign and in each shard.
struct cut_case {
    const char* name;
    campaign_spec campaign;
    std::size_t shards;
    int jobs;
};

// GoogleTest finds this overload by the argument's type and prints the case's name when a test
// fails, where it would otherwise dump the bytes of the struct.
void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

class merging : public command, public testing::WithParamInterface<cut_case> {};

TEST_P(merging, the_shards_of_a_campaign_give_the_whole_campaign_byte_for_byte) {
    const cut_case& c = GetParam();
    campaign_request whole_request;
    whole_request.campaign = c.campaign;
    whole_request.jobs = c.jobs;
    const left whole = campaign("whole", whole_request);
    // An empty report here would make the comparisons below say little, so the test ends at once
    // and shows what the command wrote to standard error.
    ASSERT_FALSE(whole.json.empty()) << whole.err;

    std::vector<std::string> reports;
    // Counting down hands the reports to the merge last shard first, 4, 3, 2, 1 for four shards,
    // so the merge has to put them in order. The unsigned k stops at 0, where k >= 1 fails, and
    // does not wrap.
    for (std::size_t k = c.shards; k >= 1; --k) { // in any order
        campaign_request request = whole_request;
        request.shard = k;
        request.shards = c.shards;
        const left shard = campaign("shard" + std::to_string(k), request);
        ASSERT_NE(shard.status, -1);
        EXPECT_NE(shard.out.find("Shard " + std::to_string(k) + " of " + std::to_string(c.shards) + ":"), std::string::npos)
            << shard.out;
        reports.push_back(path("shard" + std::to_string(k) + ".json"));
    }
    const left merged = merge("merged", reports);
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.status, whole.status);
    EXPECT_EQ(merged.out, whole.out);
    // Two empty strings would be equal, so the whole campaign's JSON must first be shown to leave
    // something once its provenance is taken out.
    ASSERT_NE(bench_files::without_provenance(whole.json), "") << whole.json;
    EXPECT_EQ(bench_files::without_provenance(merged.json), bench_files::without_provenance(whole.json));
    EXPECT_EQ(merged.junit, whole.junit);
}

// A campaign is written as the number of random faults, the seed and the catalog entries picked.
// The second case holds both surprises, irq-dead and master-absent, and cuts five entries in
// three, so the shards cannot be equal. The last cuts 3 faults in 5 shards, so at least two shards
// have nothing to run.
const cut_case CUTS[] = {
    {"catalog_in_four", {}, 4, 3},
    {"catalog_entries_in_three", {0, 1, {"irq-dead", "healthy", "master-absent", "acks-lost", "slave-q9"}}, 3, 2},
    {"random_in_four", {40, 5, {}}, 4, 3},
    {"random_in_more_shards_than_faults", {3, 8, {}}, 5, 2},
};

INSTANTIATE_TEST_SUITE_P(cuts, merging, testing::ValuesIn(CUTS), case_name{});

// ---- a campaign stopped ----------------------------------------------------------------

observed_outcome stops_at_the_sixth(const scenario& s) {
    // The sixth run signals its parent, the process running the campaign, and then stays
    // unfinished. pause() returns after a handled signal, so it stands in a loop: the run must not
    // come to an end and be counted as a sixth result.
    if (s.name == "random-006") {
        ::kill(::getppid(), SIGTERM);
        for (;;)
            ::pause();
    }
    return agreeing_bench(s);
}

TEST_F(command, a_stopped_campaign_reports_every_run_it_finished_and_that_it_was_stopped) {
    campaign_request request;
    request.campaign = {20, 4, {}};
    // With one run at a time the first five are finished before random-006 starts, which makes the
    // count of 5 below exact. With more jobs it would depend on timing.
    request.jobs = 1;
    const left stopped = campaign("stopped", request, stops_at_the_sixth);
    EXPECT_EQ(stopped.status, 2);
    EXPECT_NE(stopped.out.find("Coverage matrix: 5 scenarios"), std::string::npos) << stopped.out;
    EXPECT_NE(stopped.out.find("\nThe campaign was stopped by signal 15 (Terminated) with 5 of its 20 runs finished; the runs it did\n"
                               "not finish are not in the matrix.\n"),
              std::string::npos)
        << stopped.out;
    EXPECT_NE(stopped.err.find("campaign: stopped by signal 15 (Terminated) after "), std::string::npos) << stopped.err;

    const nlohmann::json json = nlohmann::json::parse(stopped.json);
    ASSERT_EQ(json.at("runs").size(), 5u);
    EXPECT_EQ(json.at("runs").back().at("scenario"), "random-005");
    EXPECT_EQ(json.at("stopped").at("reason"), "stopped by signal 15 (Terminated)");
    EXPECT_EQ(json.at("stopped").at("finished"), 5);
    EXPECT_EQ(json.at("stopped").at("runs"), 20);
    EXPECT_EQ(json.at("exit_status"), 2);
    // The five finished runs are the five tests and none of them failed. The one error is the stop
    // itself, so a reader of the JUnit report alone does not take the campaign for complete.
    EXPECT_NE(stopped.junit.find("tests=\"5\" failures=\"0\" errors=\"1\""), std::string::npos) << stopped.junit;
    EXPECT_NE(stopped.junit.find("<system-err>the campaign was stopped by signal 15 (Terminated) with 5 of its 20 runs"),
              std::string::npos)
        << stopped.junit;

    // A stopped shard cannot make a whole campaign (random-006 is in the second).
    request.shard = 2;
    request.shards = 2;
    const left shard = campaign("stopped_shard", request, stops_at_the_sixth);
    EXPECT_EQ(shard.status, 2);
    const left merged = merge("merged", {path("stopped_shard.json")});
    EXPECT_EQ(merged.status, 2);
    // The refusal gives the whole command that makes the shard again, with its count, seed, shard
    // and report path, so it can be pasted into a shell.
    EXPECT_NE(merged.err.find("shard 2 of 2 was stopped by signal 15 (Terminated) before its end; run it again (testbench campaign "
                              "--random 20 --seed 4 --shard 2/2 --json " +
                              path("stopped_shard.json") + ")"),
              std::string::npos)
        << merged.err;
}

// ---- reports that are not one campaign ------------------------------------------------------

struct refusal_case {
    // The reports are names in the test's directory, turned into paths by the test. The saying is
    // a part of standard error, since the full message holds the temporary directory, which
    // differs from run to run.
    const char* name;
    std::vector<std::string> reports; // in the test's directory
    const char* saying;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class refusing : public command, public testing::WithParamInterface<refusal_case> {
protected:
    // Makes every report the cases below pick from, anew for each case. The base SetUp comes first
    // because it sets the directory that all the paths are built on.
    void SetUp() override {
        command::SetUp();
        campaign_request three;
        three.campaign.only = {"healthy", "irq-dead", "acks-lost", "slave-q9"};
        three.jobs = 2;
        campaign("whole", three);
        for (std::size_t k = 1; k <= 3; ++k) {
            three.shard = k;
            three.shards = 3;
            campaign("of3_" + std::to_string(k), three);
        }
        // The same four entries cut in two instead of three: this shard differs from of3_1 in the
        // cut alone, so the merge has to notice the number of shards.
        three.shard = 1;
        three.shards = 2;
        campaign("of2_1", three);
        // Here the cut is the same, in three, and the campaign is another, so the refusal has to
        // come from comparing the campaigns and not the shard counts.
        campaign_request random;
        random.campaign = {6, 1, {}};
        random.shard = 2;
        random.shards = 3;
        campaign("random_2", random);
        std::FILE* f = std::fopen(path("garbage.json").c_str(), "w");
        // JSON that breaks off inside an array, as a half-written report would, so the parser
        // fails and not the search for a field.
        std::fputs("{\"runs\": [", f);
        std::fclose(f);
    }
};

TEST_P(refusing, reports_that_are_not_one_whole_campaign_and_says_which) {
    std::vector<std::string> reports;
    for (const std::string& r : GetParam().reports)
        reports.push_back(path(r));
    const left merged = merge("merged", reports);
    EXPECT_EQ(merged.status, 2);
    EXPECT_NE(merged.err.find(GetParam().saying), std::string::npos) << merged.err;
    // A refused merge prints no matrix, not even a partial one that could be taken for the result.
    EXPECT_EQ(merged.out, "");
}

// Where a saying begins with a file's name, the quote after it is part of the match, so the
// message must name that very report. a_shard_twice lacks shard 3 as well, yet the message must
// tell of the file given twice.
const refusal_case REFUSALS[] = {
    {"nothing", {}, "no report to merge"},
    {"a_shard_missing", {"of3_1.json", "of3_3.json"}, "shard 2 of 3 is missing (its report was not given)"},
    {"a_shard_twice", {"of3_1.json", "of3_2.json", "of3_1.json"}, "of3_1.json\" are one file, given twice"},
    {"cut_two_ways", {"of3_1.json", "of2_1.json"}, "is shard 1 of 2, "},
    {"another_campaign", {"of3_1.json", "random_2.json"}, "random_2.json\" is a shard of 6 random faults from seed 1 (6 runs), "},
    {"a_whole_campaign", {"whole.json"}, "whole.json\" is the report of a whole campaign, not of a shard"},
    {"not_json", {"garbage.json"}, "garbage.json\" is not a JSON report of a campaign"},
    {"no_file", {"absent.json"}, "cannot read "},
};

INSTANTIATE_TEST_SUITE_P(reports, refusing, testing::ValuesIn(REFUSALS), case_name{});

// ---- progress ------------------------------------------------------------------------------

std::string lines_of(const std::function<void(progress_report&, progress_report::clock::time_point)>& feed, bool terminal) {
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream gathers what is written in a buffer it allocates; text and size are sure to
    // be right only after a flush or close. So the stream is closed first, then the text is
    // copied, and the buffer is freed.
    std::FILE* err = open_memstream(&text, &size);
    // The times are handed in by the caller, counted from the clock's zero, so a campaign of 50
    // seconds is tested without waiting and its rates come out exact.
    const progress_report::clock::time_point t0{};
    {
        // The inner block ends the report's life before its stream is closed. The campaign it
        // tells of has 100 runs, 4 at a time.
        progress_report report(err, terminal, 100, 4, t0);
        feed(report, t0);
    }
    std::fclose(err);
    std::string s(text, size);
    std::free(text);
    return s;
}

// Done, running, left and mismatches of a campaign of 100 with 4 running: done(10) is {10, 4, 86,
// 1}. n must not be over 96, or the unsigned subtraction wraps.
campaign_progress done(std::size_t n) { return {n, 4, 100 - n - 4, 1}; }

TEST(progress, off_a_terminal_comes_a_line_at_a_time_every_few_seconds) {
    using std::chrono::seconds;
    const std::string text = lines_of(
        [](progress_report& r, progress_report::clock::time_point t0) {
            // The updates at 1, 4 and 9 seconds come less than 5 seconds after the start or the
            // last line and print nothing. At 5 seconds 10 runs are done, which is 2.0 a second,
            // and the 90 others need 45 seconds; at 10 seconds the 80 others need 40.
            r.update(done(1), t0 + seconds(1));
            r.update(done(9), t0 + seconds(4));
            r.update(done(10), t0 + seconds(5)); // a line
            r.update(done(12), t0 + seconds(9));
            r.update(done(20), t0 + seconds(10)); // a line
            r.finish({100, 0, 0, 1}, "", t0 + seconds(50));
        },
        false);
    EXPECT_EQ(text, "campaign: 100 runs, 4 at a time\n"
                    "campaign: 10 of 100 done, 4 running, 1 not as expected, 2.0 runs/s, about 45.0 s left\n"
                    "campaign: 20 of 100 done, 4 running, 1 not as expected, 2.0 runs/s, about 40.0 s left\n"
                    "campaign: 100 of 100 done in 50.0 s, 2.0 runs/s, 1 not as expected\n");
}

// On a terminal the one line is cleared at the end for the line that says
// how the campaign ended.
struct terminal_end_case {
    // How a campaign ends on a terminal: the last counts, the reason for a stop, empty when it ran
    // to its end, and the line that must then stand.
    const char* name;
    campaign_progress last;
    const char* stopped;
    const char* end_line;
};

void PrintTo(const terminal_end_case& c, std::ostream* os) { *os << c.name; }

class progress_on_a_terminal : public testing::TestWithParam<terminal_end_case> {};

TEST_P(progress_on_a_terminal, is_one_line_kept_up_to_date_that_ends_saying_how_it_ended) {
    const terminal_end_case& c = GetParam();
    const std::string text = lines_of(
        [&c](progress_report& r, progress_report::clock::time_point t0) {
            r.update(done(1), t0);
            r.finish(c.last, c.stopped, t0 + std::chrono::seconds(75));
        },
        true);
    // The first update is drawn at once, with no wait as off a terminal. Each drawing goes back to
    // the line's start with a carriage return, and ESC [K erases what is left of the old text.
    EXPECT_EQ(text, std::string("\rcampaign: 1 done, 4 running, 95 left, 1 not as expected\x1b[K\r\x1b[K") + c.end_line);
}

// 75 seconds are told as 1 min 15 s, and 100 runs in them are 1.33 a second, shown as 1.3. The
// stopped line gives no rate but says how many runs the reports hold.
const terminal_end_case TERMINAL_ENDS[] = {
    {"finished", {100, 0, 0, 1}, "", "campaign: 100 of 100 done in 1 min 15 s, 1.3 runs/s, 1 not as expected\n"},
    {"stopped", {1, 0, 0, 0}, "stopped by signal 2 (Interrupt)",
     "campaign: stopped by signal 2 (Interrupt) after 1 min 15 s; the reports hold the 1 of 100 runs that finished\n"},
};

INSTANTIATE_TEST_SUITE_P(progress, progress_on_a_terminal, testing::ValuesIn(TERMINAL_ENDS), case_name{});

// A terminal that cannot erase to the end of a line gets the lines of a log.
struct one_line_case {
    // term is the terminal's type as the environment gives it, with a null pointer for a variable
    // that is not set.
    const char* name;
    bool terminal;
    const char* term;
    bool one_line;
};

void PrintTo(const one_line_case& c, std::ostream* os) { *os << c.name; }

class progress_form : public testing::TestWithParam<one_line_case> {};

TEST_P(progress_form, is_one_line_only_where_the_line_can_be_redrawn) {
    const one_line_case& c = GetParam();
    EXPECT_EQ(keeps_one_line(c.terminal, c.term), c.one_line);
}

// Both conditions are needed: a capable type does not help on a pipe, and a terminal does not help
// if its type is dumb, unset or empty.
const one_line_case ONE_LINE_CASES[] = {
    {"terminal", true, "xterm-256color", true},
    {"pipe", false, "xterm-256color", false},
    {"dumb_terminal", true, "dumb", false},
    {"no_term", true, nullptr, false},
    {"empty_term", true, "", false},
};

INSTANTIATE_TEST_SUITE_P(progress, progress_form, testing::ValuesIn(ONE_LINE_CASES), case_name{});

} // namespace
