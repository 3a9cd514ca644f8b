// One station_host runs every station of a run, taking turns on one thread;
// what happens must be what happens with a process for each station, and a
// station's crash must be told as that station's.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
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
    // Takes the process ids on the first call that finds the session set; once the list is filled,
    // later calls return early, so a pid is not noted twice. If the run ends before progress is
    // called, the list stays empty, and a loop over it checks nothing.
    void progress(const run_record&, vtime, std::uint8_t) override {
        if (run == nullptr || !pids.empty())
            return;
        for (std::size_t i = 0; i < stations; ++i)
            pids.push_back(run->station_pid(i));
    }
    void finished(const run_record&) override {}
    // Borrowed from run_with, which can set it only once the session exists, because the session's
    // constructor already takes this observer. Until then it is null and progress does nothing.
    session* run = nullptr;
    std::size_t stations = 0;
    std::vector<pid_t> pids;
};

struct hosted_run {
    run_record record;
    std::vector<pid_t> pids;
};

// Runs the scenario to its end and returns the record with the pids seen on the way. The tests
// that put a broken module in a station's place pass their own directory as dir; the others run
// the programs in KIT_STATION_DIR.
hosted_run run_with(const scenario& sc, bool one_process_each, const std::string& dir = KIT_STATION_DIR) {
    session_options options = bench_options();
    options.one_process_each = one_process_each;
    options.station_dir = dir;
    auto op = make_operator(sc.op);
    // Declared before the session, which is given a pointer to it: locals are destroyed in reverse
    // order, so the watch outlives the session.
    process_watch watch;
    watch.stations = sc.stations.size();
    session s(sc, *op, &watch, options);
    watch.run = &s;
    hosted_run r;
    r.record = s.run();
    r.pids = watch.pids;
    return r;
}

// Turns the trace into text so that two runs compare as vectors of strings: the same number of
// entries, in the same order, with the same rendered line. A difference that trace_json_line does
// not render would go unnoticed here.
std::vector<std::string> trace_lines(const run_record& r) {
    std::vector<std::string> lines;
    for (const auto& t : r.trace)
        lines.push_back(trace_json_line(r, t));
    return lines;
}

// Looks among the built-in scenarios first and in the catalog only when that fails, so a built-in
// name wins over a catalog one. A name found in neither fails the test but still returns; an
// ASSERT would not compile here, as it needs a function returning void.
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
    // Relies on the default scenario holding the master at index 1. The copy differs from it in
    // name and switches: 0x11 has bits 0 and 4 set, which are switches 1 and 5 when switch n is
    // bit n - 1.
    scenario sc = default_scenario();
    station_config extra = sc.stations[1];
    extra.name = "second";
    extra.switches_down = 0x11;
    sc.stations.push_back(extra);
    return sc;
}

struct agree_case {
    const char* name;
    // Called in the test body and not when the cases are registered, so a scenario name that is
    // not found is reported as a failure of the test that uses it. The lambdas in the table
    // capture nothing, which lets them convert to this pointer.
    scenario (*make)();
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const agree_case& c, std::ostream* os) { *os << c.name; }

class host_agrees : public testing::TestWithParam<agree_case> {};

// Runs one scenario both ways and holds the run in processes of their own as the measure for the
// shared host: end, error, duration, trace and final screens must all be equal.
TEST_P(host_agrees, with_a_process_for_each_station) {
    const scenario sc = GetParam().make();
    const hosted_run host = run_with(sc, false);
    const hosted_run each = run_with(sc, true);

    // An assertion that stops the test, because pids[0] and pids[1] are read below and the list is
    // empty if progress was not called.
    ASSERT_GE(host.pids.size(), 2u) << "the run ended before the bench looked";
    for (pid_t pid : host.pids)
        EXPECT_EQ(pid, host.pids[0]) << "one process runs every station";
    ASSERT_GE(each.pids.size(), 2u);
    EXPECT_NE(each.pids[0], each.pids[1]) << "asked for, each station has a process of its own";

    EXPECT_EQ(host.record.end, each.record.end) << host.record.error << " / " << each.record.error;
    EXPECT_EQ(host.record.error, each.record.error);
    EXPECT_EQ(host.record.duration, each.record.duration);
    EXPECT_EQ(trace_lines(host.record), trace_lines(each.record));
    // The sizes must agree before the loop, which uses one index for both records.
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

// Only the slave's module is replaced, so the message has to pick the right station out of a
// process that also holds the master.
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
    // rfind from position 0 tests for a prefix. The text stops after "0.00", so a time printed as
    // 0.004 passes and one printed as 0.010 does not: the crash must come at the very start of the
    // run.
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
    // The text after the last colon is left open, since the reason for refusing the module is not
    // fixed by this test.
    EXPECT_NE(r.record.error.find("it said: station_host: the slave's module " + dir.path +
                                  "/slave_station.so is not a station program: "),
              std::string::npos)
        << r.record.error;
}

// Whatever takes the one process down while a station's module loads or its
// program runs is that station's, whichever station the host holds first.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

struct crash_way {
    const char* name;
    // Puts the broken module into the directory under the given file name, ".so" included. It must
    // run before the session starts, which loads what it finds there.
    void (*put)(program_dir& dir, const std::string& module);
    // What the message says of it, natively and under the address sanitizer
    // (which reports a fault itself and exits); {role} is the station's name
    // and {module} its module's path.
    const char* natively;
    const char* sanitized;
};

void PrintTo(const crash_way& w, std::ostream* os) { *os << w.name; }

void segv_in_turn(program_dir& d, const std::string& m) { d.link(m, KIT_CRASHING_PROGRAM); }
void abort_in_turn(program_dir& d, const std::string& m) { d.link(m, KIT_CRASHING_ABORT); }
void exit_in_turn(program_dir& d, const std::string& m) { d.link(m, KIT_CRASHING_EXIT); }
void segv_in_constructor(program_dir& d, const std::string& m) { d.link(m, KIT_CRASHING_CONSTRUCTOR); }
void truncated(program_dir& d, const std::string& m) { d.truncated_real(m); }
void directory(program_dir& d, const std::string& m) { d.directory(m); }
void foreign_library(program_dir& d, const std::string& m) { d.link(m, KIT_FOREIGN_LIBRARY); }

// A signal in a turn reaches the bench as the station's crash record, or as
// the process's end when that comes first: both say the signal.
const crash_way crash_ways[] = {
    {"segv_in_its_turn", segv_in_turn, "signal 11 (Segmentation fault)", "exited with status 1 in its turn"},
    {"abort_in_its_turn", abort_in_turn, "signal 6 (Aborted)", "signal 6 (Aborted) in its turn"},
    {"exit_0_in_its_turn", exit_in_turn, "exited with status 0 in its turn", " in its turn"},
    {"segv_in_its_constructor", segv_in_constructor,
     "was killed by signal 11 (Segmentation fault) while its module was loading",
     "exited with status 1 while its module was loading"},
    {"truncated_module", truncated, "while its module was loading", "while its module was loading"},
    {"directory_for_module", directory, "it said: station_host: the {role}'s module {module} is not a station program: ",
     "it said: station_host: the {role}'s module {module} is not a station program: "},
    {"foreign_library", foreign_library,
     "it said: station_host: the {role}'s module {module} is not a station program: it has no entry point",
     "it said: station_host: the {role}'s module {module} is not a station program: it has no entry point"},
};

// Replaces the first occurrence only, which is enough because no expected text holds a placeholder
// twice. Text without the placeholder is left as it is; the check for npos matters, as replace
// would throw on that position.
void fill_in(std::string& text, const std::string& field, const std::string& value) {
    if (const std::size_t at = text.find(field); at != std::string::npos)
        text.replace(at, field.size(), value);
}

// How the run's host starts: anew, or forked from a template, twice, so
// that the second run takes from the template's shelf what the first loaded.
struct host_start {
    const char* name;
    bool templated;
};

void PrintTo(const host_start& h, std::ostream* os) { *os << h.name; }

class host_crash_named : public testing::TestWithParam<std::tuple<const char*, crash_way, host_start>> {};

// Builds a directory with one sound module and one broken one, then demands that the message start
// with the broken one's role and contain the text for this build. Both roles are tried, so blaming
// a fixed station would fail half the cases.
TEST_P(host_crash_named, as_the_station_whose_module_it_was) {
    const std::string role = std::get<0>(GetParam());
    const crash_way& way = std::get<1>(GetParam());
    const host_start& start = std::get<2>(GetParam());
    const std::string other = role == "slave" ? "master" : "slave";
    const std::string module = role + "_station.so";
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real(other + "_station.so");
    way.put(dir, module);
    // Lives outside the loop so that both runs of a templated case fall under the same setting;
    // created inside, it would be made anew for the second run.
    const templated_hosts hosts(start.templated);
    for (int run = start.templated ? 2 : 1; run > 0; --run) {
        const hosted_run r = run_with(default_scenario(), false, dir.path);

        EXPECT_EQ(r.record.end, run_end::station_failed) << run_end_name(r.record.end);
        EXPECT_EQ(exit_status_of(r.record), EXIT_BENCH_ERROR);
        EXPECT_EQ(r.record.error.rfind("the " + role + " ", 0), 0u) << r.record.error;
        std::string said = SANITIZED ? way.sanitized : way.natively;
        fill_in(said, "{role}", role);
        fill_in(said, "{module}", dir.path + "/" + module);
        EXPECT_NE(r.record.error.find(said), std::string::npos) << "wanted: " << said << "\n" << r.record.error;
        for (pid_t pid : r.pids)
            EXPECT_TRUE(process_gone(pid));
    }
}

// Two roles, seven ways and two starts give 28 tests. The 14 templated ones run twice, so the
// suite makes 42 runs.
INSTANTIATE_TEST_SUITE_P(ways, host_crash_named,
                         testing::Combine(testing::Values("slave", "master"), testing::ValuesIn(crash_ways),
                                          testing::Values(host_start{"anew", false}, host_start{"from_a_template", true})),
                         [](const testing::TestParamInfo<std::tuple<const char*, crash_way, host_start>>& i) {
                             // The first part is made a std::string so that + joins text and does
                             // not add pointers. A name reads like slave_abort_in_its_turn_anew;
                             // googletest needs these names unique and made of letters, digits and
                             // underscores.
                             return std::string(std::get<0>(i.param)) + "_" + std::get<1>(i.param).name + "_" +
                                    std::get<2>(i.param).name;
                         });

} // namespace
