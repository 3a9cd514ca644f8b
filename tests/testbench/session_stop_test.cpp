// How a session ends when it does not end well: a station killed, stopped,
// unable to start or gone by itself, the user's signal (Ctrl-C, a kill, the
// terminal hanging up) or key, the bound in virtual time. Each says what happened in the station's terms and leaves
// no process behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "tests/testbench/session_support.h"
#include "tests/testbench/stand_in_behaviour.h"

using namespace sim;

namespace {

enum class act : std::uint8_t { kill_slave, kill_master, stop_master, terminate_bench, hang_up_bench, quit_key };

struct stop_case {
    const char* name;
    act action;
    run_end end;
    const char* says; // a part of the record's error text
    bool one_process_each = false; // each station in a process of its own, not one station_host for both
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

// Acts once on the run when its virtual time first reaches one second, in
// the middle of the buffer checks.
class acting_observer : public session_observer {
public:
    explicit acting_observer(act a) : action(a) {}

    void progress(const run_record&, vtime now, std::uint8_t) override {
        if (acted || now < 1 * VT_S)
            return;
        acted = true;
        pids = {run->station_pid(0), run->station_pid(1)};
        switch (action) {
        case act::kill_slave: kill(pids[0], SIGKILL); break;
        case act::kill_master: kill(pids[1], SIGKILL); break;
        case act::stop_master: kill(pids[1], SIGSTOP); break;
        case act::terminate_bench: raise(SIGTERM); break;
        case act::hang_up_bench: raise(SIGHUP); break;
        case act::quit_key: break;
        }
    }
    std::vector<view_command> poll_commands() override {
        if (action != act::quit_key || !acted)
            return {};
        view_command quit;
        quit.what = view_command::kind::quit;
        return {quit};
    }
    void finished(const run_record&) override {}

    session* run = nullptr;
    act action;
    bool acted = false;
    std::vector<pid_t> pids;
};

class session_stops : public testing::TestWithParam<stop_case> {};

TEST_P(session_stops, with_a_clear_message_and_no_process_left) {
    const stop_case& c = GetParam();
    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    session_options options = bench_options();
    options.one_process_each = c.one_process_each;
    // Long enough that a loaded machine does not look stopped, short enough for a test.
    if (c.action == act::stop_master)
        options.stall_seconds = 1.0;
    run_record r;
    std::vector<pid_t> pids;
    {
        acting_observer watcher(c.action);
        session s(sc, *op, &watcher, options);
        watcher.run = &s;
        r = s.run();
        pids = watcher.pids;
    }
    ASSERT_EQ(pids.size(), 2u) << "the run ended before it reached one second";
    EXPECT_EQ(r.end, c.end) << "ended as " << run_end_name(r.end) << ": " << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << "expected the error to say \"" << c.says << "\", it says \""
                                                       << r.error << "\"";
    EXPECT_EQ(exit_status_of(r), EXIT_BENCH_ERROR);
    for (std::size_t i = 0; i < pids.size(); ++i)
        EXPECT_TRUE(process_gone(pids[i])) << r.stations[i].name << " (pid " << pids[i] << ") is still there";
    EXPECT_GE(r.duration, 1 * VT_S);
}

INSTANTIATE_TEST_SUITE_P(
    ways, session_stops,
    testing::Values(stop_case{"slave_killed", act::kill_slave, run_end::station_failed,
                              "the slave was killed by signal 9 (Killed) at", true},
                    stop_case{"master_killed", act::kill_master, run_end::station_failed,
                              "the master was killed by signal 9 (Killed) at", true},
                    stop_case{"master_stopped", act::stop_master, run_end::station_failed,
                              "the master stopped advancing at", true},
                    // One station_host runs both: killing it takes both, and the report says so.
                    stop_case{"host_killed", act::kill_slave, run_end::station_failed,
                              "the slave was killed by signal 9 (Killed) (with the master: one process ran them) at"},
                    stop_case{"host_stopped", act::stop_master, run_end::station_failed, "stopped advancing at"},
                    stop_case{"bench_terminated", act::terminate_bench, run_end::interrupted, "stopped by signal 15"},
                    stop_case{"bench_hung_up", act::hang_up_bench, run_end::interrupted, "stopped by signal 1 (Hangup)"},
                    stop_case{"quit_key", act::quit_key, run_end::interrupted, "stopped by the user"}),
    [](const testing::TestParamInfo<stop_case>& i) { return std::string(i.param.name); });

TEST(session_start, a_missing_program_is_named) {
    program_dir dir;
    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    session_options options = bench_options();
    options.station_dir = dir.path;
    const run_record r = run_session(sc, *op, nullptr, options);
    EXPECT_EQ(r.end, run_end::station_failed) << run_end_name(r.end);
    EXPECT_EQ(r.error, "the slave cannot start: cannot start " + dir.path + "/slave_station: No such file or directory");
    EXPECT_EQ(exit_status_of(r), EXIT_BENCH_ERROR);
}

TEST(session_start, a_program_that_exits_is_reported_with_what_it_said) {
    program_dir dir;
    dir.script("slave_station", "echo 'no card in slot 3' >&2\nexit 3");
    dir.link_real("master_station");
    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    session_options options = bench_options();
    options.station_dir = dir.path;
    const run_record r = run_session(sc, *op, nullptr, options);
    EXPECT_EQ(r.end, run_end::station_failed) << run_end_name(r.end);
    EXPECT_EQ(r.error, "the slave exited with status 3 at 0.000000 s of virtual time; it last did: nothing yet; "
                       "it said: no card in slot 3");
}

struct stand_in_case {
    const char* name;
    stand_in behaviour;
    const char* error;
};

void PrintTo(const stand_in_case& c, std::ostream* os) { *os << c.name; }

class session_stand_in : public testing::TestWithParam<stand_in_case> {};

// A slave that fails in ways the real program cannot be made to: the
// session names it, says what happened and where it stood.
TEST_P(session_stand_in, failing_as_slave_is_reported) {
    program_dir dir;
    dir.link("slave_station", KIT_STAND_IN);
    dir.link_real("master_station");
    scenario sc = default_scenario();
    sc.stations[0].machine_type = machine_type_for(GetParam().behaviour);
    auto op = make_operator(sc.op);
    session_options options = bench_options();
    options.station_dir = dir.path;
    const run_record r = run_session(sc, *op, nullptr, options);
    EXPECT_EQ(r.end, run_end::station_failed) << run_end_name(r.end) << ": " << r.error;
    EXPECT_EQ(r.error, GetParam().error);
    EXPECT_EQ(exit_status_of(r), EXIT_BENCH_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    failures, session_stand_in,
    testing::Values(stand_in_case{"machine_crash", stand_in::crash,
                                  "the slave crashed at 0.002000 s of virtual time: the stand-in's machine stopped; "
                                  "it last did: nothing yet"},
                    stand_in_case{"console_bytes_never_written", stand_in::silent_console,
                                  "the slave announced console output that never came (10 bytes missing); it last "
                                  "did: nothing yet"}),
    [](const testing::TestParamInfo<stand_in_case>& i) { return std::string(i.param.name); });

// With nobody to move the switches, or an operator whose step waits for a
// text the slave never shows, the slave waits in its switch check for ever:
// the run ends at its bound, exactly there, and the message names the step.
struct bound_case {
    const char* name;
    operator_config::kind mode;
    const char* script;
    const char* error;
};

void PrintTo(const bound_case& c, std::ostream* os) { *os << c.name; }

class session_bound : public testing::TestWithParam<bound_case> {};

TEST_P(session_bound, ends_a_run_that_does_not_halt_at_the_bound) {
    scenario sc = default_scenario();
    sc.op.mode = GetParam().mode;
    const script_parse script = parse_operator_script(GetParam().script);
    ASSERT_EQ(script.error, "");
    sc.op.script = script.steps;
    sc.virtual_bound = 3 * VT_S;
    auto op = make_operator(sc.op);
    quiet_observer watcher;
    const run_record r = run_session(sc, *op, &watcher, bench_options());
    EXPECT_EQ(r.end, run_end::virtual_bound) << run_end_name(r.end) << ": " << r.error;
    EXPECT_EQ(r.duration, 3 * VT_S);
    EXPECT_EQ(r.error, GetParam().error);
    EXPECT_FALSE(r.stations[0].halted);
    EXPECT_TRUE(watcher.done) << "the observer heard nothing of the end";
    EXPECT_EQ(watcher.last, 3 * VT_S) << "the last progress came at another instant";
    EXPECT_EQ(exit_status_of(r), EXIT_BENCH_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    bound, session_bound,
    testing::Values(bound_case{"nobody_at_the_switches", operator_config::kind::none, "",
                               "the run passed its bound of 3.000000 s of virtual time without the slave halting"},
                    bound_case{"a_step_waiting_for_its_text", operator_config::kind::scripted, "after \"turn down\" 1s down 1\n",
                               "the run passed its bound of 3.000000 s of virtual time without the slave halting; the operator's "
                               "step 1 (after \"turn down\" 1s down 1) was still waiting for \"turn down\" on the message line"}),
    [](const testing::TestParamInfo<bound_case>& i) { return std::string(i.param.name); });

} // namespace
