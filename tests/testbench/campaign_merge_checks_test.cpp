// The merge checks its sums: shards made on a stand-in bench, then changed
// as a broken disk, a hand edit or an adversary would change them, are
// refused with the shard and the run named, and nothing of them reaches the
// terminal raw; a report is read bounded, from a pipe once; the merged
// picture is drawn; out of memory it says so.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/campaign/campaign_merge.h"
#include "testbench/campaign/campaign_run.h"
#include "testbench/campaign/report_reading.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"
#include "tests/testbench/campaign_support.h"

using namespace campaign_support;
using bench_files::slurp;
using nlohmann::json;

namespace {

// Agrees with every expectation but one: the interrupt check passes where irq-dead should fail it.
observed_outcome bench_with_a_surprise(const scenario& s) {
    // Starting from agreement leaves the irq-dead run as the one with a difference, and that
    // difference is why the good merges below end with status 1 rather than 0.
    observed_outcome o = agreeing_bench(s);
    if (s.name == "irq-dead") {
        o.rows[at(12)] = verdict::passed;
        // The cell's text is changed along with the verdict, so that the row does not say one
        // thing and its cell another.
        o.cells[at(12)] = "passed";
    }
    return o;
}

// The order counts: the messages expected below give places in it. Run k of shard i of n is the
// campaign's run (k - 1) * n + i, so the 2nd run of shard 1 of 2 is run 3, acks-lost, and the 2nd
// of shard 2 is run 4, slave-q9.
const std::vector<std::string> FOUR = {"healthy", "irq-dead", "acks-lost", "slave-q9"};

// No byte that would move the cursor, ring or retitle a terminal: only printable text and line ends.
bool shows_plainly(const std::string& text) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and the
    // letters of UTF-8 would count as controls. A tab is refused too, as the line end is the one
    // control let through.
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    return true;
}

// Gives each test a directory of its own and runs the campaign and merge commands in this process,
// with their output caught in files there. Reports are passed between the steps by file name,
// relative to that directory.
class merge_checks : public testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, since mkdtemp writes the name it chose over the
        // X's.
        char pattern[] = "/tmp/merge_checks_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Stands in for a report in the case that gives the merge a directory.
        std::filesystem::create_directory(path("folder"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // What a command left behind: its status and the two texts it wrote. The status is -1 until
    // the command has returned.
    struct left {
        int status = -1;
        std::string out, err;
    };

    // Runs what with two open files in place of standard output and standard error, and reads both
    // back afterwards. The files stay in the directory as name.out and name.err, so a test can
    // compare them later; a second call with the same name writes over them.
    template <class Command> left captured(const std::string& name, Command&& what) {
        const std::string out_path = path(name + ".out"), err_path = path(name + ".err");
        std::FILE* out = std::fopen(out_path.c_str(), "w");
        std::FILE* err = std::fopen(err_path.c_str(), "w");
        left l;
        l.status = what(out, err);
        // Both files are closed before they are read, as text still in their buffers would
        // otherwise be missing from what slurp returns.
        std::fclose(out);
        std::fclose(err);
        l.out = slurp(out_path);
        l.err = slurp(err_path);
        return l;
    }

    // The campaign (shard k of n, or whole for n = 0) with its JSON under name.json.
    left campaign(const std::string& name, const campaign_spec& spec, std::size_t k, std::size_t n) {
        campaign_request r;
        r.campaign = spec;
        r.jobs = 2;
        r.shard = k;
        r.shards = n;
        r.files.json = path(name + ".json");
        return captured(name, [&](std::FILE* out, std::FILE* err) { return run_campaign_command(r, bench_with_a_surprise, out, err); });
    }

    // Takes file names with their endings, unlike campaign, because some cases give files that are
    // not JSON. With files left empty the merge is judged by its status and its two texts alone.
    left merge(const std::vector<std::string>& names, report_files files = {}) {
        std::vector<std::string> reports;
        for (const std::string& n : names)
            reports.push_back(path(n));
        return captured("merged", [&](std::FILE* out, std::FILE* err) { return merge_shard_reports(reports, files, out, err); });
    }

    json load(const std::string& name) const { return json::parse(slurp(path(name))); }
    void save(const std::string& name, const json& doc) const {
        // Bytes that are not UTF-8 are replaced, where dump would throw by default. Control
        // characters go into the file as JSON escapes, so the merge meets the raw ones only after
        // parsing. The stream is a temporary and closes at the end of this statement, so the file
        // is whole before a merge opens it.
        std::ofstream(path(name), std::ios::binary) << doc.dump(2, ' ', false, json::error_handler_t::replace);
    }

    std::string dir;
};

// ---- shards that do not add up ---------------------------------------------------------------

using report_docs = std::map<std::string, json>;

// One way to spoil good shards, and a part of the message that must answer it. The change sees the
// parsed reports by their file names; a case whose file is itself the trouble changes nothing.
struct sum_case {
    const char* name;
    std::vector<std::string> reports; // made in SetUp; each JSON one changed by change, then merged
    std::function<void(report_docs&)> change;
    const char* saying;
};
// Lets GoogleTest print a case by its name in place of the bytes of the struct.
void PrintTo(const sum_case& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because merge_checks is already a testing::Test; TestWithParam would
// bring in a second one.
class refusing_sums : public merge_checks, public testing::WithParamInterface<sum_case> {
protected:
    void SetUp() override {
        merge_checks::SetUp();
        // The four entries in two shards: healthy and acks-lost in the first, irq-dead and slave-q9 in the second.
        campaign("four_1", {0, 1, FOUR}, 1, 2);
        campaign("four_2", {0, 1, FOUR}, 2, 2);
        // Cut as shard 1 of 1 rather than run whole, so that its report has the "shard" entry the
        // catalog cases change.
        campaign("catalog", {}, 1, 1);
        // Larger than any report could be, and no disk spent on it.
        std::ofstream(path("sparse")) << "{";
        // One byte past the bound is the smallest size that must be refused.
        std::filesystem::resize_file(path("sparse"), LARGEST_REPORT + 1);
    }
};

TEST_P(refusing_sums, names_the_shard_and_the_run_and_merges_nothing) {
    const sum_case& c = GetParam();
    report_docs docs;
    // Only names ending in .json are parsed; "folder" and "sparse" stay out of docs. The length is
    // tested first because size() - 5 would wrap round for a shorter name.
    for (const std::string& r : c.reports)
        if (r.size() > 5 && r.substr(r.size() - 5) == ".json")
            docs[r] = load(r);
    c.change(docs);
    std::vector<std::string> given;
    for (const std::string& r : c.reports) {
        // A file that was not parsed goes to the merge as it is.
        if (docs.count(r) == 0) {
            given.push_back(r);
            continue;
        }
        // The new name still ends with the old one, so an expected text such as four_2.json" is
        // found in the message for changed_four_2.json as well.
        save("changed_" + r, docs.at(r));
        given.push_back("changed_" + r);
    }
    // A JSON report is asked for so that its absence afterwards shows the refusal came before
    // anything was written.
    const left merged = merge(given, {path("merged.json"), "", ""});
    // Status 2 is a refusal; 1 would mean that the shards were merged and a run differed from its
    // expectation.
    EXPECT_EQ(merged.status, 2);
    EXPECT_NE(merged.err.find(c.saying), std::string::npos) << merged.err;
    EXPECT_TRUE(shows_plainly(merged.err)) << merged.err;
    EXPECT_EQ(merged.out, "");
    EXPECT_FALSE(std::filesystem::exists(path("merged.json"))) << "nothing is merged";
}

// Counts from 0 where the messages count from 1: index 1 is "its 2nd run". The reference leads
// into docs, so assigning to it changes the report that is saved; at() throws if the report lacks
// the member.
json& run_of(report_docs& d, const char* report, std::size_t i) { return d.at(report).at("runs").at(i); }
// The campaign the shard says it was cut from. The report's own "campaign" member tells what ran
// and is held separately, so a case can change either one or both.
json& shard_of(report_docs& d, const char* report) { return d.at(report).at("provenance").at("shard"); }
// Keeps the first n runs and drops the rest; n must not be more than the report holds, or the
// range to erase would begin past its end.
void first_runs(json& doc, std::size_t n) {
    json& runs = doc.at("runs");
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(n), runs.end());
}

// Most numbers here lie just past a bound or at odds with another number. The longest time, for
// one: 64 bits hold 18446744073709551615 ns, which is 18446744073709551 whole microseconds, and
// the case gives one more. The long texts are 5 MiB against a bound of 4 MiB, and 300 KiB against
// 256 KiB.
const sum_case SUMS[] = {
    {"a_run_twice_and_one_missing", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_1.json", 1) = run_of(d, "four_1.json", 0); },
     "shard 1 of 2: its 2nd run (the campaign's run 3) is \"healthy\" again, as its 1st run was; the campaign's run 3, "
     "\"acks-lost\", is not in it"},
    {"a_run_of_the_other_shard", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_1.json", 1) = run_of(d, "four_2.json", 0); },
     "shard 1 of 2: its 2nd run (the campaign's run 3) is \"irq-dead\", where the campaign's run of that place is \"acks-lost\""},
    {"a_fault_that_is_not_its_own", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_2.json", 1)["fault"] = "slave:card.dead"; },
     "shard 2 of 2: its 2nd run (the campaign's run 4), \"slave-q9\", gives its \"fault\" as \"slave:card.dead\""},
    {"an_expectation_that_is_not_its_own", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_2.json", 0)["expected"]["kind"] = "passes"; },
     "shard 2 of 2: its 1st run (the campaign's run 2), \"irq-dead\", gives its \"expected\" as"},
    {"the_catalog_of_30_runs", {"catalog.json"},
     [](report_docs& d) {
         // The shard's count, the campaign's count and the list of runs are all brought to 30, so
         // the report agrees with itself and only the catalog's own 89 runs can contradict it.
         shard_of(d, "catalog.json")["runs"] = 30;
         d.at("catalog.json")["campaign"]["runs"] = 30;
         first_runs(d.at("catalog.json"), 30);
     },
     "shard 1 of 1 says its campaign, the fault catalog, has 30 runs; it has 89"},
    {"the_catalog_of_no_runs", {"catalog.json"},
     [](report_docs& d) {
         // The same with nothing left at all: no run is out of place or missing by the report's
         // own count, so checking the runs one by one would find no fault.
         shard_of(d, "catalog.json")["runs"] = 0;
         d.at("catalog.json")["campaign"]["runs"] = 0;
         d.at("catalog.json")["runs"] = json::array();
     },
     "shard 1 of 1 says its campaign, the fault catalog, has 0 runs; it has 89"},
    {"what_ran_is_not_what_the_shard_is_of", {"four_1.json", "four_2.json"},
     [](report_docs& d) { d.at("four_2.json")["campaign"]["runs"] = 5; },
     "is not the campaign its shard is of (the catalog's \"healthy\", \"irq-dead\", \"acks-lost\", \"slave-q9\", 4 runs)"},
    {"a_shard_short_of_its_runs", {"catalog.json"},
     [](report_docs& d) { first_runs(d.at("catalog.json"), 30); },
     "shard 1 of 1 of 89 runs holds 89 runs, the report 30"},
    {"random_faults_of_none", {"four_1.json", "four_2.json"},
     [](report_docs& d) {
         // Both shards get the same campaign, so that they still agree with each other and the
         // number of faults is what gets refused.
         for (const char* r : {"four_1.json", "four_2.json"})
             shard_of(d, r)["campaign"] = {{"kind", "random"}, {"faults", 0}, {"seed", 1}};
     },
     "\"faults\" is 0, where a random campaign draws 1 to 100000"},
    {"a_kind_this_bench_does_not_make", {"four_1.json"},
     [](report_docs& d) { shard_of(d, "four_1.json")["campaign"]["kind"] = "universe"; },
     "its campaign is of the kind \"universe\", which this bench does not make (catalog, random)"},
    {"only_a_scenario_the_catalog_has_not", {"four_1.json", "four_2.json"},
     [](report_docs& d) {
         // Index 3 is slave-q9, the last of FOUR, changed in both shards alike. The escape
         // character must come back in the message as the four printable characters \x1B.
         for (const char* r : {"four_1.json", "four_2.json"})
             shard_of(d, r)["campaign"]["only"][3] = "\x1b[2Jslave-q9";
     },
     "its campaign cannot be made again: no scenario \"\\x1B[2Jslave-q9\" in the catalog"},
    {"a_name_with_terminal_controls", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_1.json", 0)["scenario"] = "\x1b]0;owned\x07healthy"; },
     "its 1st run (the campaign's run 1) is \"\\x1B]0;owned\\x07healthy\", where the campaign's run of that place is \"healthy\""},
    {"a_time_past_what_nanoseconds_hold", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_1.json", 0)["observed"]["virtual_time_us"] = 18446744073709552ull; },
     "\"virtual_time_us\" is 18446744073709552, past the longest time a run can be told (18446744073709551 us)"},
    {"a_shard_index_below_one", {"four_1.json", "four_2.json"},
     [](report_docs& d) { shard_of(d, "four_1.json")["index"] = -1; },
     "its \"shard\" does not say which shard of which campaign it is: \"index\" is not a count"},
    {"a_cut_into_more_shards_than_any_machine_has", {"four_1.json", "four_2.json"},
     [](report_docs& d) {
         for (const char* r : {"four_1.json", "four_2.json"}) {
             // A merge that made a list of all the shards, or counted through them, would not get
             // to its answer; it has to name the first gap from the two reports it was given.
             shard_of(d, r)["count"] = 1000000000000000ull;
             // With more shards than runs a shard holds one run at most: shard 1 the campaign's
             // run 1, healthy, and shard 2 its run 2, irq-dead. Both first runs are thus in their
             // right places, and shard 3 is the first one missing.
             first_runs(d.at(r), 1);
         }
     },
     "shard 3 of 1000000000000000 is missing"},
    {"a_long_text_under_a_key_no_report_has", {"four_1.json", "four_2.json"},
     [](report_docs& d) { d.at("four_2.json")["zz"] = std::string(5u << 20, 'x'); },
     "what it holds besides its runs goes on past 4 MiB (in its member \"zz\""},
    {"a_run_far_longer_than_a_run", {"four_1.json", "four_2.json"},
     [](report_docs& d) { run_of(d, "four_1.json", 1)["differences"] = {std::string(300u << 10, 'x')}; },
     "its run 2 goes on past 256 KiB"},
    {"a_session_report", {"four_1.json", "four_2.json"},
     [](report_docs& d) { d.at("four_2.json") = {{"scenario", "healthy"}, {"verdicts", json::object()}, {"exit_status", 0}}; },
     "four_2.json\" is the report of a session (testbench --json), not of a campaign's shard"},
    {"another_document", {"four_1.json", "four_2.json"}, [](report_docs& d) { d.at("four_2.json") = {{"exit_status", 0}}; },
     "four_2.json\" is not the JSON report of a campaign's shard"},
    {"a_directory", {"four_1.json", "folder"}, [](report_docs&) {}, "folder\" is a directory, not a report"},
    {"a_file_larger_than_any_report", {"four_1.json", "sparse"}, [](report_docs&) {},
     "sparse\" is larger than 4 GiB, far more than the report of the largest campaign: it is not read"},
};

// Each row of SUMS becomes a test of its own, so a new case needs only a new row.
INSTANTIATE_TEST_SUITE_P(shards, refusing_sums, testing::ValuesIn(SUMS), case_name{});

// ---- what a merge shows and writes ----------------------------------------------------------------

TEST_F(merge_checks, texts_of_its_runs_reach_the_terminal_escaped) {
    campaign("four_1", {0, 1, FOUR}, 1, 2);
    campaign("four_2", {0, 1, FOUR}, 2, 2);
    json second = load("four_2.json");
    json& irq = second.at("runs").at(0);
    // Makes sure that the run changed below is the one with the surprise, which is the first of
    // the second shard.
    ASSERT_EQ(irq.at("scenario"), "irq-dead");
    ASSERT_FALSE(irq.at("differences").empty());
    // A difference is free text, so unlike a scenario's name it is not refused for its controls;
    // it gets through to the printed matrix, where the escaping has to happen.
    irq.at("differences")[0] = irq.at("differences")[0].get<std::string>() + " \x1b[2J\x07";
    save("changed.json", second);
    const left merged = merge({"four_1.json", "changed.json"});
    EXPECT_EQ(merged.status, 1) << merged.err;
    EXPECT_TRUE(shows_plainly(merged.out)) << merged.out;
    // The controls must be shown in their escaped form, not silently dropped.
    EXPECT_NE(merged.out.find("\\x1B[2J\\x07"), std::string::npos) << merged.out;
}

TEST_F(merge_checks, draws_the_picture_of_the_whole_campaign) {
    campaign("four_1", {0, 1, FOUR}, 1, 2);
    campaign("four_2", {0, 1, FOUR}, 2, 2);
    // The shards are given in reverse, so the merge has to put them in order by what they say of
    // themselves and not by their place on the command line.
    const left merged = merge({"four_2.json", "four_1.json"}, {"", "", path("merged.html")});
    EXPECT_EQ(merged.status, 1) << merged.err;
    const std::string page = slurp(path("merged.html"));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the page begins with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << page.substr(0, 200);
    // The angle brackets ask for the name as the whole text of an element; a name inside an
    // attribute or a longer text does not count.
    for (const std::string& name : FOUR)
        EXPECT_NE(page.find(">" + name + "<"), std::string::npos) << name;
    // The fourth run comes from the second shard, as its 2nd, so this id shows that runs are
    // numbered through the campaign and not within a shard.
    EXPECT_NE(page.find("id=\"run-4\""), std::string::npos);
}

// A report from a pipe is read once into a file of the merge's own, so that
// both its readings see it; the pipe given twice is refused.
TEST_F(merge_checks, reads_a_report_from_a_pipe_once) {
    // The uncut campaign is the measure: a merge of its single shard must give the same matrix and
    // the same JSON.
    campaign("whole", {0, 1, FOUR}, 0, 0);
    campaign("only", {0, 1, FOUR}, 1, 1);
    const std::string tb = bench_files::testbench_path();
    const auto through_a_pipe = [&](const std::string& reports, const std::string& name) {
        // The cat makes standard input a pipe, which cannot be read a second time, where a
        // redirection would give a plain file. The reports stand unquoted so that the shell splits
        // two of them into two arguments. The status of a pipeline is that of its last command,
        // here the testbench.
        const std::string cmd = "cat '" + path("only.json") + "' | '" + tb + "' campaign merge --json '" + path(name + ".json") + "' " +
                                reports + " >'" + path(name + ".out") + "' 2>'" + path(name + ".err") + "'";
        const int w = bounded_wait::run_shell(cmd);
        // A testbench ended by a signal gives -1, which matches none of the statuses expected.
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    };
    EXPECT_EQ(through_a_pipe("/dev/stdin", "piped"), 1) << slurp(path("piped.err"));
    EXPECT_EQ(slurp(path("piped.out")), slurp(path("whole.out")));
    // The provenance is left out because it holds the command line, which is bound to differ
    // between the two.
    EXPECT_EQ(bench_files::without_provenance(slurp(path("piped.json"))), bench_files::without_provenance(slurp(path("whole.json"))));
    // Its provenance is the merge's command line, and its shard's.
    const json provenance = load("piped.json").at("provenance");
    const json words = provenance.at("command_line");
    // Stops the test before the words are indexed, as reading past the end of a const array is
    // undefined.
    ASSERT_GE(words.size(), 5u) << words;
    EXPECT_EQ(words[1], "campaign");
    EXPECT_EQ(words[2], "merge");
    EXPECT_EQ(words.back(), "/dev/stdin");
    EXPECT_EQ(provenance.at("shards").size(), 1u) << provenance;

    // The refusal has to come from comparing the files, since a second reading of the pipe would
    // find it already empty.
    EXPECT_EQ(through_a_pipe("/dev/stdin /dev/stdin", "twice"), 2);
    EXPECT_NE(slurp(path("twice.err")).find("\"/dev/stdin\" and \"/dev/stdin\" are one file, given twice"), std::string::npos)
        << slurp(path("twice.err"));
}

// Out of memory, the merge says so and ends with status 2 (it was an abort).
// Its data held to 4 MiB, a report with a member of nearly 4 MiB (within the
// bound of what is read) cannot be held. Not under the sanitizers, whose
// allocator cannot start with so little.
TEST_F(merge_checks, out_of_memory_ends_with_a_message_and_status_2) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator needs more than 4 MiB of data";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator needs more than 4 MiB of data";
#endif
#endif
    campaign("four_1", {0, 1, FOUR}, 1, 2);
    campaign("four_2", {0, 1, FOUR}, 2, 2);
    json second = load("four_2.json");
    // That is 4194304 - 65536 = 4128768 bytes, which leaves 64 KiB for whatever else the report
    // holds besides its runs. Any longer, and the merge could refuse the report for its size
    // before it ran out of memory.
    second["zz"] = std::string((4u << 20) - (64u << 10), 'x');
    save("large.json", second);
    // The shell's ulimit -d counts in KiB, so 4096 is 4 MiB. The limit is set in the child shell
    // and leaves this test alone; exec then puts the testbench in the shell's place, so the status
    // waited for is its own.
    const std::string cmd = "ulimit -d 4096; exec '" + bench_files::testbench_path() + "' campaign merge --json '" + path("m.json") +
                            "' '" + path("four_1.json") + "' '" + path("large.json") + "' 2>'" + path("low.err") + "'";
    const int w = bounded_wait::run_shell(cmd);
    // Both parts are needed: an abort ends the process by a signal, and then WEXITSTATUS means
    // nothing.
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 2) << w;
    // The whole text is compared, so no other message may come before or after this one.
    EXPECT_EQ(slurp(path("low.err")), "testbench campaign merge: out of memory: the merge stops here, and writes no report\n");
    EXPECT_FALSE(std::filesystem::exists(path("m.json")));
}

} // namespace
