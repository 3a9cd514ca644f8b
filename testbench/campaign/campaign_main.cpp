// `testbench campaign`: the whole fault catalog, or random faults, each in a
// run of its own, and the coverage matrix.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sched.h>
#include <unistd.h>

#include "testbench/campaign/campaign.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/cli_values.h"

using namespace sim;

namespace {

int campaign_failure(const std::string& message) {
    put_text(stderr, "testbench campaign: " + message + "\n");
    return EXIT_BENCH_ERROR;
}

bool write_file(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!whole || !closed) {
        error = "cannot write " + path + " completely";
        return false;
    }
    return true;
}

// Checks that a report file can be made before any run is spent.
bool can_write(const std::string& path, std::string& error) {
    if (path.empty())
        return true;
    return write_file(path, "", error);
}

// The one updating line on a terminal: carriage return, the text, erase to
// the end of the line.
void show_progress(const campaign_progress& p) {
    char line[160];
    std::snprintf(line, sizeof line, "\rcampaign: %zu done, %zu running, %zu left, %zu not as expected\x1b[K", p.done, p.running,
                  p.left, p.mismatches);
    std::fputs(line, stderr);
    std::fflush(stderr);
}

// Every run keeps its two station processes and the bench busy; with more
// busy processes than cores their conservative lockstep slows to the pace of
// the scheduler. Half the cores measured best.
int default_jobs() {
    cpu_set_t mine;
    int n = 0;
    if (sched_getaffinity(0, sizeof mine, &mine) == 0)
        n = CPU_COUNT(&mine); // the cores this process may use, not all the machine has
    return n > 3 ? n / 2 : 1;
}

constexpr const char USAGE[] =
    "Usage: testbench campaign [-j N] [--random N [--seed S]] [--only NAME]... [--json FILE] [--junit FILE]\n"
    "                         [--html FILE]\n"
    "\n"
    "Runs every scenario of the fault catalog (testbench faults lists them), each in its own run with its\n"
    "own station processes, and prints the coverage matrix: per fault the expected and the observed\n"
    "outcome, per fault class the share caught and the checks that caught it, and for memory faults\n"
    "what the textbook March C- and MATS+ tests would catch on the same reference memory.\n"
    "\n"
    "  -j, --jobs N    runs at the same time (default: half the cores)\n"
    "  --random N      N random faults of the catalog's classes instead of the catalog; buffer and 6801\n"
    "                  faults get a computed expectation, network and link faults are observed only\n"
    "  --seed S        seed of the random faults (default 1)\n"
    "  --only NAME     run only this catalog scenario (repeatable)\n"
    "  --json FILE     write the matrix as JSON\n"
    "  --junit FILE    write the matrix as JUnit XML, one testcase per scenario\n"
    "  --html FILE     write a picture of the campaign: one HTML file that loads nothing (the coverage per\n"
    "                  class and check, every run, the escapes and why, each run's final screens)\n"
    "\n"
    "Exit status: 0 every outcome as expected, 1 some outcome not as expected, 2 the bench could not\n"
    "run a scenario (or a bad option).\n";

} // namespace

int campaign_main(int argc, char** argv) {
    int jobs = default_jobs();
    std::size_t random_count = 0;
    std::uint64_t seed = 1;
    bool seed_given = false;
    std::string json_path, junit_path, html_path;
    std::vector<std::string> only;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            put_text(stdout, USAGE);
            return 0;
        }
        const bool takes_value = arg == "-j" || arg == "--jobs" || arg == "--random" || arg == "--seed" || arg == "--only" ||
                                 arg == "--json" || arg == "--junit" || arg == "--html";
        if (!takes_value)
            return campaign_failure("unknown option \"" + arg + "\" (see testbench campaign --help)");
        if (i + 1 >= argc)
            return campaign_failure(arg + " needs a value (see testbench campaign --help)");
        const std::string value = argv[++i];
        std::uint64_t n = 0;
        if (arg == "-j" || arg == "--jobs") {
            if (!parse_count(value, 1, 256, n))
                return campaign_failure(arg + " takes a number of runs from 1 to 256, not \"" + value + "\"");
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

    std::vector<campaign_item> items = random_count > 0 ? random_items(random_count, seed) : catalog_items();
    if (!only.empty()) {
        std::vector<campaign_item> picked;
        for (const std::string& name : only) {
            auto it = std::find_if(items.begin(), items.end(), [&](const campaign_item& i) { return i.name == name; });
            if (it == items.end())
                return campaign_failure("no scenario \"" + name + "\" in the catalog (testbench faults lists them)");
            picked.push_back(*it);
        }
        items = std::move(picked);
    }

    std::string error;
    if (!can_write(json_path, error) || !can_write(junit_path, error) || !can_write(html_path, error))
        return campaign_failure(error);

    const bool on_terminal = isatty(STDERR_FILENO) != 0;
    progress_sink progress;
    if (on_terminal)
        progress = show_progress;
    const std::vector<campaign_result> results = run_campaign(items, jobs, session_runner(), progress);
    if (on_terminal)
        std::fputs("\r\x1b[K", stderr);

    const std::string description =
        random_count > 0 ? "Random campaign: " + std::to_string(random_count) + " faults from seed " + std::to_string(seed) +
                               "; buffer and 6801 faults have computed expectations, network and link faults are observed only."
                         : "The fault catalog" + std::string(only.empty() ? "" : " (the scenarios picked with --only)") +
                               ": testbench faults lists every scenario, its fault and what the kit must show.";
    if (random_count > 0)
        put_text(stdout, wrap_text(description, MATRIX_TEXT_WIDTH) + "\n");
    print_matrix(stdout, results);
    std::fflush(stdout);

    if (!json_path.empty() && !write_file(json_path, matrix_json(results), error))
        return campaign_failure(error);
    if (!junit_path.empty() && !write_file(junit_path, matrix_junit(results), error))
        return campaign_failure(error);
    if (!html_path.empty() && !write_file(html_path, matrix_html(results, description), error))
        return campaign_failure(error);
    return campaign_exit_status(results);
}
