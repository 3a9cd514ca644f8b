// A campaign's runs take their station_host from a template forked anew for
// each (testbench/session/host_templates.h): a run after any other, in the
// same template, runs as recorded under tests/golden/digests, whatever the
// run before it did to its programs' variables, and however it ended.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testbench/campaign/catalog.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/scenarios.h"
#include "tests/testbench/session_support.h"

using namespace sim;

namespace {

scenario named(const std::string& name) {
    scenario sc;
    if (!find_builtin_scenario(name, sc)) {
        EXPECT_TRUE(find_catalog_scenario(name, sc)) << "no scenario " << name;
    }
    return sc;
}

// Whether the slave's process is a template's fork, seen while the run goes.
class fork_watch : public session_observer {
public:
    void progress(const run_record&, vtime, std::uint8_t) override {
        if (run == nullptr || looked)
            return;
        const pid_t pid = run->station_pid(0);
        if (pid <= 0)
            return;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        for (std::string arg; std::getline(in, arg, '\0');)
            forked = forked || arg == "--template";
        looked = true;
    }
    void finished(const run_record&) override {}
    session* run = nullptr;
    bool looked = false;
    bool forked = false;
};

struct templated_run {
    run_record record;
    bool forked = false;
};

templated_run run_in(const scenario& sc, const std::string& dir, double timeout_seconds = 0) {
    session_options options = bench_options();
    options.station_dir = dir;
    options.timeout_seconds = timeout_seconds;
    auto op = make_operator(sc.op);
    fork_watch watch;
    session s(sc, *op, &watch, options);
    watch.run = &s;
    templated_run r;
    r.record = s.run();
    r.forked = watch.forked;
    return r;
}

// The run's lines as its golden holds them (the report's and the recording's
// digests aside: they follow from the trace, the end and the screens).
std::string digest_lines(const run_record& r) {
    std::ostringstream out;
    out << "exit_status " << exit_status_of(r) << "\n"
        << "end " << run_end_name(r.end) << "\n"
        << "virtual_time_us " << r.duration / VT_US << "\n"
        << "trace_sha256 " << trace_sha256(r) << "\n";
    return out.str();
}

std::string golden_lines(const std::string& name) {
    std::ifstream in(std::string(KIT_GOLDEN_DIR) + "/digests/" + name + ".txt");
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("report_sha256", 0) != 0 && line.rfind("record_sha256", 0) != 0)
            kept += line + "\n";
    return kept;
}

// The run before the one that is checked, in the same template.
struct before_case {
    const char* name;
    const char* after;         // the scenario checked against its golden
    scenario (*before)();
    double timeout_seconds;    // of the run before; 0: none
};

void PrintTo(const before_case& c, std::ostream* os) { *os << c.name; }

// The slave's program is the crashing module of the test's directory.
scenario crashing_slave() {
    scenario sc = default_scenario();
    sc.stations[0].program = "crashing_station";
    return sc;
}
scenario crashing_slave_constructor() {
    scenario sc = default_scenario();
    sc.stations[0].program = "crashing_constructor_station";
    return sc;
}
scenario cut_at_a_millisecond() {
    scenario sc = default_scenario();
    sc.virtual_bound = VT_MS;
    return sc;
}

const before_case before_cases[] = {
    {"another_scenario", "acks-lost", [] { return default_scenario(); }, 0},
    {"faults_in_the_buffer", "healthy", [] { return named("buffer-stuck-0-first-pass"); }, 0},
    {"faults_on_the_cable", "default", [] { return named("message-corrupted"); }, 0},
    {"a_crash_in_the_slaves_turn", "acks-lost", crashing_slave, 0},
    {"a_crash_in_a_modules_constructor", "healthy", crashing_slave_constructor, 0},
    {"a_run_cut_at_its_bound", "default", cut_at_a_millisecond, 0},
    {"a_run_that_timed_out", "healthy", [] { return default_scenario(); }, 1e-6},
};

class after_a_run : public testing::TestWithParam<before_case> {};

TEST_P(after_a_run, a_run_from_the_same_template_is_as_recorded) {
    const before_case& c = GetParam();
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real("slave_station.so");
    dir.link_real("master_station.so");
    dir.link("crashing_station.so", KIT_CRASHING_PROGRAM);
    dir.link("crashing_constructor_station.so", KIT_CRASHING_CONSTRUCTOR);
    const templated_hosts hosts;
    const scenario after = named(c.after);
    const std::string golden = golden_lines(c.after);
    ASSERT_FALSE(golden.empty()) << "no golden for " << c.after;

    // The first run loads the modules in its own process; the template takes them for the next.
    const templated_run first = run_in(after, dir.path);
    EXPECT_EQ(digest_lines(first.record), golden) << first.record.error;
    run_in(c.before(), dir.path, c.timeout_seconds);
    const templated_run checked = run_in(after, dir.path);
    EXPECT_TRUE(checked.forked) << "the run's host was not a template's fork";
    EXPECT_EQ(digest_lines(checked.record), golden) << checked.record.error;
}

INSTANTIATE_TEST_SUITE_P(runs, after_a_run, testing::ValuesIn(before_cases),
                         [](const testing::TestParamInfo<before_case>& i) { return std::string(i.param.name); });

} // namespace

namespace {

// This process's children that are templates.
std::vector<pid_t> templates_of_this_process() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent != getpid())
            continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            if (arg == "--template")
                found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// A template killed between two runs: the next run starts its host anew and
// runs as recorded, and no run asks that template again.
TEST(template_gone, the_next_run_starts_its_host_anew_and_runs_as_recorded) {
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real("slave_station.so");
    dir.link_real("master_station.so");
    const templated_hosts hosts;
    const scenario sc = named("acks-lost");
    const std::string golden = golden_lines("acks-lost");
    const templated_run first = run_in(sc, dir.path);
    EXPECT_TRUE(first.forked);
    const std::vector<pid_t> made = templates_of_this_process();
    ASSERT_EQ(made.size(), 1u);
    kill(made[0], SIGKILL);
    for (int run = 0; run < 2; ++run) {
        const templated_run r = run_in(sc, dir.path);
        EXPECT_FALSE(r.forked) << "run " << run;
        EXPECT_EQ(digest_lines(r.record), golden) << r.record.error;
    }
    EXPECT_TRUE(process_gone(made[0])) << "the template was not reaped";
    EXPECT_TRUE(templates_of_this_process().empty());
}

} // namespace

namespace {

// A campaign's workers, forked from a process that has a template of the
// same station_host, start their own: a run forked from the other's would be
// that process's child, which the worker could not wait for.
TEST(template_of_a_worker, is_its_own_not_the_one_of_the_process_it_was_forked_from) {
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real("slave_station.so");
    dir.link_real("master_station.so");
    const templated_hosts hosts;
    const templated_run here = run_in(named("acks-lost"), dir.path);
    ASSERT_TRUE(here.forked);
    const std::vector<campaign_item> items = {catalog_item(*find_catalog_entry("acks-lost")),
                                              catalog_item(*find_catalog_entry("healthy"))};
    const std::vector<campaign_result> results = run_campaign(items, 1, session_runner(dir.path));
    ASSERT_EQ(results.size(), items.size());
    for (const campaign_result& r : results) {
        EXPECT_TRUE(r.matches()) << r.item.run.name << ": " << r.observed.error;
        const std::string recorded = "virtual_time_us " + std::to_string(r.observed.duration / VT_US) + "\n";
        EXPECT_NE(golden_lines(r.item.run.name).find(recorded), std::string::npos) << r.item.run.name;
    }
}

} // namespace
