// `testbench campaign` through the executable, on the real station programs:
// four shards of a random campaign, each run on its own and merged, give
// the matrix, JSON, JUnit and exit status of the campaign run whole; off a
// terminal the progress shows on standard error; bad options and bad merges
// end with status 2 and say why; by default it runs one run for each core
// it may use.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

class campaign_cli : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/campaign_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(access(testbench_path().c_str(), X_OK), 0) << "no testbench executable at " << testbench_path();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    struct outcome {
        int status = -1;
        std::string out, err;
    };

    // testbench campaign with the arguments (a shell word list; @ is the
    // test's directory), stdin from /dev/null, stdout and stderr in files.
    outcome campaign(std::string args, const std::string& name) {
        for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@'))
            args.replace(at, 1, dir);
        const std::string out = dir + "/" + name + ".out", err = dir + "/" + name + ".err";
        const std::string cmd = "'" + testbench_path() + "' campaign " + args + " </dev/null >'" + out + "' 2>'" + err + "'";
        const int w = bounded_wait::run_shell(cmd);
        return {WIFEXITED(w) ? WEXITSTATUS(w) : -1, slurp(out), slurp(err)};
    }

    std::string dir;
};

TEST_F(campaign_cli, four_shards_merged_are_the_whole_campaign) {
    const std::string campaign_args = "--random 24 --seed 5 -j 2";
    const outcome whole = campaign(campaign_args + " --json @/whole.json --junit @/whole.xml", "whole");
    ASSERT_NE(whole.status, 2) << whole.err;
    EXPECT_NE(whole.err.find("campaign: 24 runs, 2 at a time\n"), std::string::npos) << whole.err;
    EXPECT_NE(whole.err.find("campaign: 24 of 24 done in "), std::string::npos) << whole.err;

    std::string reports;
    for (int k = 1; k <= 4; ++k) {
        const std::string n = std::to_string(k);
        const outcome shard = campaign(campaign_args + " --shard " + n + "/4 --json @/shard" + n + ".json", "shard" + n);
        EXPECT_NE(shard.status, 2) << shard.err;
        EXPECT_NE(shard.out.find("Coverage matrix: 6 scenarios"), std::string::npos) << shard.out;
        reports = " @/shard" + n + ".json" + reports;
    }
    const outcome merged = campaign("merge --json @/merged.json --junit @/merged.xml" + reports, "merged");
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.status, whole.status);
    EXPECT_EQ(merged.out, whole.out);
    EXPECT_EQ(slurp(dir + "/merged.json"), slurp(dir + "/whole.json"));
    EXPECT_EQ(slurp(dir + "/merged.xml"), slurp(dir + "/whole.xml"));
}

struct bad_campaign {
    const char* name;
    const char* args;
    const char* saying;
};

void PrintTo(const bad_campaign& c, std::ostream* os) { *os << c.name; }

class campaign_cli_refusing : public campaign_cli, public testing::WithParamInterface<bad_campaign> {};

TEST_P(campaign_cli_refusing, ends_with_status_2_and_says_why) {
    const outcome o = campaign(GetParam().args, "bad");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(GetParam().saying), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
}

const bad_campaign BAD_CAMPAIGNS[] = {
    {"shard_zero", "--shard 0/4", "--shard takes K/N, the K-th of N slices (1 <= K <= N), not \"0/4\""},
    {"shard_past_the_slices", "--shard 5/4", "not \"5/4\""},
    {"shard_without_count", "--shard 2", "not \"2\""},
    {"shard_without_value", "--shard", "--shard needs a value"},
    {"merge_nothing", "merge", "testbench campaign merge: no report to merge"},
    {"merge_unknown_option", "merge --jobs 2 @/a.json", "unknown option \"--jobs\""},
    {"merge_no_such_report", "merge @/absent.json", "cannot read "},
};

INSTANTIATE_TEST_SUITE_P(options, campaign_cli_refusing, testing::ValuesIn(BAD_CAMPAIGNS), case_name{});

// The affinity of this process for as long as it lives, then the one before.
class affinity_for_a_while {
public:
    explicit affinity_for_a_while(const cpu_set_t& set) {
        saved_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
        set_ = saved_ && sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~affinity_for_a_while() {
        if (saved_)
            sched_setaffinity(0, sizeof before_, &before_);
    }
    affinity_for_a_while(const affinity_for_a_while&) = delete;
    affinity_for_a_while& operator=(const affinity_for_a_while&) = delete;
    bool set() const { return set_; }

private:
    cpu_set_t before_{};
    bool saved_ = false, set_ = false;
};

// Pinned to two cores of many (one on a machine of one), the campaign runs
// two at a time: the cores it may use, not half of them, not all the
// machine has.
TEST_F(campaign_cli, default_jobs_are_the_cores_this_process_may_use) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_GE(taken, 1);
    const affinity_for_a_while pinned(two);
    ASSERT_TRUE(pinned.set());
    const outcome o = campaign("--random 3 --seed 5", "pinned");
    EXPECT_NE(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("campaign: 3 runs, " + std::to_string(taken) + " at a time\n"), std::string::npos) << o.err;
    const outcome help = campaign("--help", "help");
    EXPECT_NE(help.out.find("(default: one for each core this process may use"), std::string::npos) << help.out;
}

TEST_F(campaign_cli, help_tells_of_shards_merging_and_stopping) {
    const outcome help = campaign("--help", "help");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--shard K/N", "testbench campaign merge", "SIGTERM or SIGHUP"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const outcome merge_help = campaign("merge --help", "merge_help");
    EXPECT_EQ(merge_help.status, 0);
    EXPECT_NE(merge_help.out.find("Usage: testbench campaign merge"), std::string::npos) << merge_help.out;
}

} // namespace
