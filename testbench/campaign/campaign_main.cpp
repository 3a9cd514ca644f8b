// `testbench campaign`: the whole fault catalog, or random faults, each in a
// run of its own, and the coverage matrix. Its command line is read here,
// with CLI11 as the session's is; the campaign runs in campaign_run.cpp, a
// merge of shards in campaign_merge.cpp (which reads its own options).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

// GCC 12 sees a null dereference inside CLI11's inlined string splitting
// that cannot happen; the warning is raised after inlining, so it has to be
// off for this whole file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
#include <CLI/CLI.hpp>

#include "faults/words.h"
#include "testbench/campaign/campaign.h"
#include "testbench/campaign/campaign_merge.h"
#include "testbench/campaign/campaign_run.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/cli_arguments.h"
#include "testbench/scenario/cli_values.h"

using namespace sim;

namespace {

constexpr int MOST_JOBS = 256;
constexpr std::uint64_t MOST_RANDOM = 100000;
constexpr std::uint64_t MOST_SHARDS = 1000000;

// Every message passes here last: the user's input in it shows escaped.
int campaign_failure(const std::string& message) {
    put_text(stderr, "testbench campaign: " + visible(message, true) + "\n");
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
    // The clamp also covers a failed sysconf: -1 becomes 1 job, while 512 cores become 256.
    return static_cast<int>(std::clamp(n, 1L, static_cast<long>(MOST_JOBS)));
}

// "K/N", 1 <= K <= N.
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

// The command line as given; each value is read after the parse, so that
// its message says what the option takes.
struct campaign_args {
    std::string jobs, random, seed, shard, json, junit, html;
    std::vector<std::string> only;
    CLI::App* merge = nullptr;
};

// The options, their help, and the text around them. A value given twice
// counts the last time, as a shell script that appends options expects.
void describe(CLI::App& app, campaign_args& a) {
    app.description("Runs every scenario of the fault catalog (testbench faults lists them), each in a run of its own with\n"
                    "its own stations, and prints the coverage matrix: per fault the expected and the observed\n"
                    "outcome, per fault class the share caught and the checks that caught it, and for memory faults\n"
                    "what the textbook March C- and MATS+ tests would catch on the same reference memory.");
    app.footer("Progress goes to standard error: one line kept up to date on a terminal, a line every few seconds\n"
               "elsewhere. Ctrl-C, SIGTERM or SIGHUP stops the campaign: the runs in progress are abandoned, and the\n"
               "matrix and the reports hold every run that finished and say that the campaign was stopped.\n"
               "\n"
               "Shards merged: testbench campaign merge [--json FILE] [--junit FILE] [--html FILE] REPORT... (its own --help).\n"
               "\n"
               "Exit status: 0 every outcome as expected, 1 some outcome not as expected, 2 the bench could not\n"
               "run a scenario, the campaign was stopped (or a bad option).");
    app.option_defaults()->always_capture_default(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.allow_extras(); // told below, in the order given and with a "did you mean"
    app.add_option("-j,--jobs", a.jobs,
                   "runs at the same time, 1 to " + std::to_string(MOST_JOBS) + ", as -j4 or -j 4\n"
                   "(default: one for each core this process may use, as taskset or a cgroup's cpuset leave it)")
        ->type_name("N");
    app.add_option("--random", a.random,
                   "N random faults (1 to " + std::to_string(MOST_RANDOM) + ") of the catalog's classes instead of the catalog;\n"
                   "buffer and 6801 faults get a computed expectation, network and link faults are observed only")
        ->type_name("N");
    app.add_option("--seed", a.seed, "seed of the random faults: 0 to 18446744073709551615, decimal or 0x hex (default 1)")
        ->type_name("S");
    app.add_option("--only", a.only, "run only this catalog scenario (repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--shard", a.shard,
                   "run only the K-th of N slices of the campaign (runs K, K+N, K+2N, ...); N machines each\n"
                   "run one, and testbench campaign merge joins their JSON reports into the whole")
        ->type_name("K/N");
    app.add_option("--json", a.json, "write the matrix as JSON")->type_name("FILE");
    app.add_option("--junit", a.junit, "write the matrix as JUnit XML, one testcase per scenario")->type_name("FILE");
    app.add_option("--html", a.html,
                   "write a picture of the campaign: one HTML file that loads nothing (the coverage per class\n"
                   "and check, every run, the escapes and why, each run's final screens)")
        ->type_name("FILE");
    a.merge = app.add_subcommand("merge", "put the JSON reports of a campaign's shards together into the whole campaign");
}

std::vector<std::string> long_options(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options())
        for (const std::string& l : o->get_lnames())
            names.push_back("--" + l);
    return names;
}

// What is wrong with the values given, "" when nothing; the request made of them.
std::string read_values(const CLI::App& app, const campaign_args& a, campaign_request& request) {
    std::uint64_t n = 0;
    request.jobs = default_jobs();
    if (app.count("--jobs") > 0) {
        if (!parse_count(a.jobs, 1, MOST_JOBS, n))
            return "-j (--jobs) takes a number of runs from 1 to " + std::to_string(MOST_JOBS) + ", not " + quote(a.jobs);
        request.jobs = static_cast<int>(n);
    }
    if (app.count("--random") > 0) {
        if (!parse_count(a.random, 1, MOST_RANDOM, n))
            return "--random takes a number of faults from 1 to " + std::to_string(MOST_RANDOM) + ", not " + quote(a.random);
        request.campaign.random = n;
    }
    if (app.count("--seed") > 0) {
        if (!parse_seed(a.seed, n))
            return "--seed takes " + std::string(SEED_VALUES) + ", not " + quote(a.seed);
        if (request.campaign.random == 0)
            return "--seed goes with --random N";
        request.campaign.seed = n;
    }
    if (app.count("--shard") > 0 && !parse_shard(a.shard, request.shard, request.shards))
        return "--shard takes K/N, the K-th of N slices (1 <= K <= N), not " + quote(a.shard);
    if (request.campaign.random > 0 && !a.only.empty())
        return "--only picks catalog scenarios; it does not go with --random";
    std::vector<std::string_view> names;
    for (const catalog_entry& e : fault_catalog_entries())
        names.emplace_back(e.name);
    for (const std::string& name : a.only)
        if (find_catalog_entry(name) == nullptr)
            return "--only: no scenario " + quote(name) + " in the catalog" + did_you_mean(name, names) + " (testbench faults lists them)";
    request.campaign.only = a.only;
    request.files = {a.json, a.junit, a.html};
    return "";
}

} // namespace

std::vector<std::string> campaign_options() {
    CLI::App app;
    campaign_args a;
    describe(app, a);
    std::vector<std::string> names = long_options(app);
    names.emplace_back("-j");
    return names;
}

int campaign_main(int argc, char** argv) {
    // The merge reads its own command line.
    if (argc > 1 && std::string_view(argv[1]) == "merge")
        return campaign_merge_main(argc - 1, argv + 1);

    CLI::App app{"", "testbench campaign"};
    campaign_args a;
    describe(app, a);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ArgumentMismatch& e) {
        // With the last of many values taken, only a value missing at the end is a mismatch.
        const std::string last = option_name(argv[argc - 1]);
        if (!last.empty() && app.get_option_no_throw(last) != nullptr)
            return campaign_failure(last + " needs a value (see testbench campaign --help)");
        return campaign_failure(std::string(e.what()) + " (see testbench campaign --help)");
    } catch (const CLI::ParseError& e) {
        return campaign_failure(std::string(e.what()) + " (see testbench campaign --help)");
    }
    if (a.merge->parsed())
        return campaign_failure("merge comes right after campaign and takes options of its own: "
                                "testbench campaign merge [--json FILE] [--junit FILE] [--html FILE] REPORT...");
    if (const std::vector<std::string> extra = app.remaining(true); !extra.empty())
        return campaign_failure(unexpected_argument(extra, extra.front() == argv[1], long_options(app), {"merge"}) +
                                " (see testbench campaign --help)");

    campaign_request request;
    if (std::string e = read_values(app, a, request); !e.empty())
        return campaign_failure(e);
    request.command_line = {program_invocation_name}; // the program as given; argv[0] here is "campaign"
    request.command_line.insert(request.command_line.end(), argv, argv + argc);
    return run_campaign_command(request, session_runner(), stdout, stderr);
}
