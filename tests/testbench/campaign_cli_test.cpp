// `testbench campaign` through the executable, on the real station programs:
// four shards of a random campaign, each run on its own and merged, give
// the matrix, JSON, JUnit and exit status of the campaign run whole; off a
// terminal the progress shows on standard error; bad options and bad merges
// end with status 2 and say why, with what was probably meant; -j4 and -j 4
// are both taken; by default it runs one run for each core it may use; a
// campaign is told as the command that makes it again.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/campaign/campaign_command.h"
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
    ASSERT_NE(bench_files::without_provenance(slurp(dir + "/whole.json")), "");
    EXPECT_EQ(bench_files::without_provenance(slurp(dir + "/merged.json")), bench_files::without_provenance(slurp(dir + "/whole.json")));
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
    // No byte of the input reaches the terminal raw: only printable text and line feeds.
    for (const char c : o.err) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F)) << "byte 0x" << std::hex << int{b} << " in\n" << o.err;
    }
}

const bad_campaign BAD_CAMPAIGNS[] = {
    {"shard_zero", "--shard 0/4", "--shard takes K/N, the K-th of N slices (1 <= K <= N), not \"0/4\""},
    {"shard_past_the_slices", "--shard 5/4", "not \"5/4\""},
    {"shard_without_count", "--shard 2", "not \"2\""},
    {"shard_without_value", "--shard", "--shard needs a value"},
    {"merge_nothing", "merge", "testbench campaign merge: no report to merge"},
    {"merge_unknown_option", "merge --jobs 2 @/a.json", "unknown option \"--jobs\""},
    {"merge_no_such_report", "merge @/absent.json", "cannot read "},
    // Read by CLI11: what was probably meant, values joined or apart, limits as they are.
    {"option_slip", "--jbos 2", "unknown option \"--jbos\", did you mean \"--jobs\"? (see testbench campaign --help)"},
    {"command_slip", "merg @/a.json", "unknown command \"merg\", did you mean \"merge\"?"},
    {"option_without_dashes", "--random 2 radom", "unexpected argument \"radom\", did you mean \"--random\"?"},
    {"only_slip", "--only healty", "--only: no scenario \"healty\" in the catalog, did you mean \"healthy\"?"},
    {"only_escaped", "--only \"$(printf 'a\\033[2J')\"", "no scenario \"a\\x1B[2J\" in the catalog"},
    {"only_with_random", "--random 2 --only healthy", "--only picks catalog scenarios; it does not go with --random"},
    {"merge_after_options", "-j 2 merge @/a.json", "merge comes right after campaign"},
    {"jobs_joined_out_of_range", "-j0", "-j (--jobs) takes a number of runs from 1 to 256, not \"0\""},
    {"jobs_joined_not_a_number", "-j4x", "not \"4x\""},
    {"jobs_without_value", "-j", "-j needs a value"},
    {"random_past_its_most", "--random 100001", "--random takes a number of faults from 1 to 100000, not \"100001\""},
    {"seed_without_random", "--seed 3", "--seed goes with --random N"},
};

INSTANTIATE_TEST_SUITE_P(options, campaign_cli_refusing, testing::ValuesIn(BAD_CAMPAIGNS), case_name{});

struct taken_campaign {
    const char* name;
    const char* args;
    const char* saying; // a part of standard error
};

void PrintTo(const taken_campaign& c, std::ostream* os) { *os << c.name; }

class campaign_cli_taking : public campaign_cli, public testing::WithParamInterface<taken_campaign> {};

TEST_P(campaign_cli_taking, runs_what_the_options_say) {
    const outcome o = campaign(GetParam().args, "taken");
    EXPECT_NE(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(GetParam().saying), std::string::npos) << o.err;
}

const taken_campaign TAKEN_CAMPAIGNS[] = {
    {"jobs_joined", "-j1 --random 2 --seed 5", "campaign: 2 runs, 1 at a time\n"},
    {"jobs_apart", "-j 2 --random 2 --seed 5", "campaign: 2 runs, 2 at a time\n"},
    {"jobs_long_with_equals", "--jobs=1 --random 2", "campaign: 2 runs, 1 at a time\n"},
    {"the_last_value_counts", "-j 2 -j 1 --random 2", "campaign: 2 runs, 1 at a time\n"},
    {"only_repeated", "--only healthy --only irq-dead -j 2", "campaign: 2 runs, 2 at a time\n"},
};

INSTANTIATE_TEST_SUITE_P(options, campaign_cli_taking, testing::ValuesIn(TAKEN_CAMPAIGNS), case_name{});

// The command that makes a campaign again, as a shell reads it back.
struct command_case {
    const char* name;
    campaign_spec campaign;
    std::size_t shard, shards;
    const char* command;
};

void PrintTo(const command_case& c, std::ostream* os) { *os << c.name; }

class campaign_command_line : public testing::TestWithParam<command_case> {};

TEST_P(campaign_command_line, says_every_option_that_made_the_campaign) {
    const command_case& c = GetParam();
    EXPECT_EQ(campaign_command(c.campaign, c.shard, c.shards), c.command);
}

const command_case COMMANDS[] = {
    {"the_catalog", {}, 0, 0, "testbench campaign"},
    {"a_random_shard", {20000, 7, {}}, 2, 4, "testbench campaign --random 20000 --seed 7 --shard 2/4"},
    {"the_default_seed_said", {200, 1, {}}, 0, 0, "testbench campaign --random 200 --seed 1"},
    {"catalog_entries_in_order", {0, 1, {"irq-dead", "healthy"}}, 1, 2, "testbench campaign --only irq-dead --only healthy --shard 1/2"},
    {"a_name_the_shell_would_split", {0, 1, {"a b'c"}}, 0, 0, "testbench campaign --only 'a b'\\''c'"},
    {"a_name_that_would_act_on_a_terminal", {0, 1, {"a\x1B[2J"}}, 0, 0, "testbench campaign --only 'a\\x1B[2J'"},
};

INSTANTIATE_TEST_SUITE_P(campaigns, campaign_command_line, testing::ValuesIn(COMMANDS), case_name{});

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
