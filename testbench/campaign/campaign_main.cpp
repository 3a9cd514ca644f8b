// `testbench campaign`: the whole fault catalog, or random faults, each in a
// run of its own, and the coverage matrix. Its command line is read here;
// the campaign runs in campaign_run.cpp, a merge of shards in
// campaign_merge.cpp.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <sched.h>
#include <unistd.h>

#include "testbench/campaign/campaign.h"
#include "testbench/campaign/campaign_merge.h"
#include "testbench/campaign/campaign_run.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/cli_values.h"

using namespace sim;

namespace {

constexpr int MOST_JOBS = 256;

int campaign_failure(const std::string& message) {
    put_text(stderr, "testbench campaign: " + message + "\n");
    return EXIT_BENCH_ERROR;
}

// A run's stations take turns on one thread of one process, and its bench
// sleeps while they run: a run keeps about one core busy, and one run for
// each core measured best (benchmarks/campaign_bench).
int default_jobs() {
    cpu_set_t mine;
    long n = 0;
    if (sched_getaffinity(0, sizeof mine, &mine) == 0)
        n = CPU_COUNT(&mine); // the cores this process may use, not all the machine has
    else
        n = sysconf(_SC_NPROCESSORS_ONLN); // more cores than a cpu_set_t holds
    return static_cast<int>(std::clamp(n, 1L, static_cast<long>(MOST_JOBS)));
}

constexpr const char USAGE[] =
    "Usage: testbench campaign [-j N] [--random N [--seed S]] [--only NAME]... [--shard K/N] [--json FILE] [--junit FILE]\n"
    "                         [--html FILE]\n"
    "       testbench campaign merge [--json FILE] [--junit FILE] REPORT...\n"
    "\n"
    "Runs every scenario of the fault catalog (testbench faults lists them), each in a run of its own with\n"
    "its own stations, and prints the coverage matrix: per fault the expected and the observed\n"
    "outcome, per fault class the share caught and the checks that caught it, and for memory faults\n"
    "what the textbook March C- and MATS+ tests would catch on the same reference memory.\n"
    "\n"
    "  -j, --jobs N    runs at the same time (default: one for each core this process may use, as\n"
    "                  taskset or a cgroup's cpuset leave it)\n"
    "  --random N      N random faults of the catalog's classes instead of the catalog; buffer and 6801\n"
    "                  faults get a computed expectation, network and link faults are observed only\n"
    "  --seed S        seed of the random faults (default 1)\n"
    "  --only NAME     run only this catalog scenario (repeatable)\n"
    "  --shard K/N     run only the K-th of N slices of the campaign (runs K, K+N, K+2N, ...); N machines\n"
    "                  each run one, and testbench campaign merge joins their JSON reports into the whole\n"
    "  --json FILE     write the matrix as JSON\n"
    "  --junit FILE    write the matrix as JUnit XML, one testcase per scenario\n"
    "  --html FILE     write a picture of the campaign: one HTML file that loads nothing (the coverage per\n"
    "                  class and check, every run, the escapes and why, each run's final screens)\n"
    "\n"
    "Progress goes to standard error: one line kept up to date on a terminal, a line every few seconds\n"
    "elsewhere. Ctrl-C, SIGTERM or SIGHUP stops the campaign: the runs in progress are abandoned, and the\n"
    "matrix and the reports hold every run that finished and say that the campaign was stopped.\n"
    "\n"
    "Exit status: 0 every outcome as expected, 1 some outcome not as expected, 2 the bench could not\n"
    "run a scenario, the campaign was stopped (or a bad option).\n";

// "K/N", 1 <= K <= N.
constexpr std::uint64_t MOST_SHARDS = 1000000;
bool parse_shard(const std::string& text, std::size_t& k, std::size_t& n) {
    const std::size_t slash = text.find('/');
    std::uint64_t a = 0, b = 0;
    if (slash == std::string::npos || !parse_count(text.substr(0, slash), 1, MOST_SHARDS, a) ||
        !parse_count(text.substr(slash + 1), 1, MOST_SHARDS, b) || a > b)
        return false;
    k = a;
    n = b;
    return true;
}

} // namespace

int campaign_main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "merge")
        return campaign_merge_main(argc - 1, argv + 1);
    int jobs = default_jobs();
    std::size_t random_count = 0;
    std::uint64_t seed = 1;
    bool seed_given = false;
    std::string json_path, junit_path, html_path;
    std::vector<std::string> only;
    std::size_t shard = 0, shards = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            put_text(stdout, USAGE);
            return 0;
        }
        const bool takes_value = arg == "-j" || arg == "--jobs" || arg == "--random" || arg == "--seed" || arg == "--only" ||
                                 arg == "--json" || arg == "--junit" || arg == "--html" || arg == "--shard";
        if (!takes_value)
            return campaign_failure("unknown option \"" + arg + "\" (see testbench campaign --help)");
        if (i + 1 >= argc)
            return campaign_failure(arg + " needs a value (see testbench campaign --help)");
        const std::string value = argv[++i];
        std::uint64_t n = 0;
        if (arg == "-j" || arg == "--jobs") {
            if (!parse_count(value, 1, MOST_JOBS, n))
                return campaign_failure(arg + " takes a number of runs from 1 to " + std::to_string(MOST_JOBS) + ", not \"" + value + "\"");
            jobs = static_cast<int>(n);
        } else if (arg == "--random") {
            if (!parse_count(value, 1, 100000, n))
                return campaign_failure("--random takes a number of faults from 1 to 100000, not \"" + value + "\"");
            random_count = n;
        } else if (arg == "--seed") {
            if (!parse_seed(value, n))
                return campaign_failure("--seed takes " + std::string(SEED_VALUES) + ", not \"" + value + "\"");
            seed = n;
            seed_given = true;
        } else if (arg == "--only") {
            only.push_back(value);
        } else if (arg == "--shard") {
            if (!parse_shard(value, shard, shards))
                return campaign_failure("--shard takes K/N, the K-th of N slices (1 <= K <= N), not \"" + value + "\"");
        } else if (arg == "--json") {
            json_path = value;
        } else if (arg == "--html") {
            html_path = value;
        } else {
            junit_path = value;
        }
    }
    if (seed_given && random_count == 0)
        return campaign_failure("--seed goes with --random N");
    if (random_count > 0 && !only.empty())
        return campaign_failure("--only picks catalog scenarios; it does not go with --random");

    campaign_request request;
    request.campaign.random = random_count;
    request.campaign.seed = seed;
    request.campaign.only = only;
    request.jobs = jobs;
    request.shard = shard;
    request.shards = shards;
    request.files = {json_path, junit_path, html_path};
    request.command_line = {program_invocation_name}; // the program as given; argv[0] here is "campaign"
    request.command_line.insert(request.command_line.end(), argv, argv + argc);
    return run_campaign_command(request, session_runner(), stdout, stderr);
}
