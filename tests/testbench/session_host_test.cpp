// One station_host runs every station of a run, taking turns on one thread;
// what happens must be what happens with a process for each station, and a
// station's crash must be told as that station's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testbench/campaign/catalog.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/scenarios.h"
#include "tests/testbench/session_support.h"

using namespace sim;

namespace {

// Notes the stations' processes while the run goes.
class process_watch : public session_observer {
public:
    void progress(const run_record&, vtime, std::uint8_t) override {
        if (run == nullptr || !pids.empty())
            return;
        for (std::size_t i = 0; i < stations; ++i)
            pids.push_back(run->station_pid(i));
    }
    void finished(const run_record&) override {}
    session* run = nullptr;
    std::size_t stations = 0;
    std::vector<pid_t> pids;
};

struct hosted_run {
    run_record record;
    std::vector<pid_t> pids;
};

hosted_run run_with(const scenario& sc, bool one_process_each, const std::string& dir = KIT_STATION_DIR) {
    session_options options = bench_options();
    options.one_process_each = one_process_each;
    options.station_dir = dir;
    auto op = make_operator(sc.op);
    process_watch watch;
    watch.stations = sc.stations.size();
    session s(sc, *op, &watch, options);
    watch.run = &s;
    hosted_run r;
    r.record = s.run();
    r.pids = watch.pids;
    return r;
}

std::vector<std::string> trace_lines(const run_record& r) {
    std::vector<std::string> lines;
    for (const auto& t : r.trace)
        lines.push_back(trace_json_line(r, t));
    return lines;
}

scenario named(const std::string& name) {
    scenario sc;
    if (!find_builtin_scenario(name, sc)) {
        EXPECT_TRUE(find_catalog_scenario(name, sc)) << "no scenario " << name;
    }
    return sc;
}

// A third station that runs the master's program as well: two copies of one
// program in one process, each with its own variables.
scenario with_second_master() {
    scenario sc = default_scenario();
    station_config extra = sc.stations[1];
    extra.name = "second";
    extra.switches_down = 0x11;
    sc.stations.push_back(extra);
    return sc;
}

struct agree_case {
    const char* name;
    scenario (*make)();
};

void PrintTo(const agree_case& c, std::ostream* os) { *os << c.name; }

class host_agrees : public testing::TestWithParam<agree_case> {};

TEST_P(host_agrees, with_a_process_for_each_station) {
    const scenario sc = GetParam().make();
    const hosted_run host = run_with(sc, false);
    const hosted_run each = run_with(sc, true);

    ASSERT_GE(host.pids.size(), 2u) << "the run ended before the bench looked";
    for (pid_t pid : host.pids)
        EXPECT_EQ(pid, host.pids[0]) << "one process runs every station";
    ASSERT_GE(each.pids.size(), 2u);
    EXPECT_NE(each.pids[0], each.pids[1]) << "asked for, each station has a process of its own";

    EXPECT_EQ(host.record.end, each.record.end) << host.record.error << " / " << each.record.error;
    EXPECT_EQ(host.record.error, each.record.error);
    EXPECT_EQ(host.record.duration, each.record.duration);
    EXPECT_EQ(trace_lines(host.record), trace_lines(each.record));
    ASSERT_EQ(host.record.stations.size(), each.record.stations.size());
    for (std::size_t i = 0; i < host.record.stations.size(); ++i)
        EXPECT_EQ(host.record.stations[i].screen.dump(), each.record.stations[i].screen.dump())
            << host.record.stations[i].name;
}

INSTANTIATE_TEST_SUITE_P(
    runs, host_agrees,
    testing::Values(agree_case{"default", [] { return default_scenario(); }},
                    agree_case{"acks_lost", [] { return named("acks-lost"); }},
                    agree_case{"cable_cut", [] { return named("cable-cut-master-to-slave"); }},
                    agree_case{"extra_card", [] { return named("extra-card"); }},
                    agree_case{"second_master", with_second_master}),
    [](const testing::TestParamInfo<agree_case>& i) { return std::string(i.param.name); });

TEST(host_crash, is_told_as_the_crash_of_the_station_whose_turn_it_was) {
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real("master_station.so");
    dir.link("slave_station.so", KIT_CRASHING_PROGRAM);
    const hosted_run r = run_with(default_scenario(), false, dir.path);
    EXPECT_EQ(r.record.end, run_end::station_failed) << run_end_name(r.record.end);
    EXPECT_EQ(exit_status_of(r.record), EXIT_BENCH_ERROR);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer takes the signal itself: the process ends, and the slave with it.
    EXPECT_EQ(r.record.error.rfind("the slave ", 0), 0u) << r.record.error;
#else
    EXPECT_EQ(r.record.error.rfind("the slave crashed at 0.00", 0), 0u) << r.record.error;
    EXPECT_NE(r.record.error.find(": signal 11 (Segmentation fault)"), std::string::npos) << r.record.error;
#endif
    for (pid_t pid : r.pids)
        EXPECT_TRUE(process_gone(pid));
}

TEST(host_start, a_module_that_is_no_station_program_is_named) {
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real("master_station.so");
    dir.script("slave_station.so", "not a module");
    const hosted_run r = run_with(default_scenario(), false, dir.path);
    EXPECT_EQ(r.record.end, run_end::station_failed) << run_end_name(r.record.end);
    EXPECT_NE(r.record.error.find("exited with status 2"), std::string::npos) << r.record.error;
    EXPECT_NE(r.record.error.find("it said: station_host: cannot load " + dir.path + "/slave_station.so"),
              std::string::npos)
        << r.record.error;
}

} // namespace
