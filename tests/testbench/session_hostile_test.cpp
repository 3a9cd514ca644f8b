// A station gone wrong in the bench's run: a program in the slave's or the
// master's place that writes over what it can reach of the backplane (every
// byte of its part, its head, its rings, records that lie about their size
// or are larger than any, trace records that are none, its clock moved
// back) or floods its console. Whatever it writes, the run
// ends soon after in virtual time with exit status 2 and a message that
// names that station and what it broke, found by the bench or by the other
// station; the reports are written and no process is left behind. A station
// that only spins, its clock creeping, is a stall: named busy once the
// allowance the test sets has passed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "tests/testbench/session_support.h"
#include "tests/testbench/stand_in_behaviour.h"

using namespace sim;

namespace {

struct hostile_case {
    const char* name;
    std::size_t station; // the one gone wrong: 0 the slave, 1 the master
    stand_in pattern; // what the hostile program does
    // What the message may say it broke: whoever found it first, one of these.
    std::vector<const char*> broke;
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

// A session that watches for the station processes while the run goes.
class pid_watch : public session_observer {
public:
    void progress(const run_record&, vtime, std::uint8_t) override {
        for (std::size_t i = 0; i < 2; ++i)
            if (pids[i] == 0)
                pids[i] = run->station_pid(i);
    }
    void finished(const run_record&) override {}
    session* run = nullptr;
    pid_t pids[2] = {0, 0};
};

class session_hostile : public testing::TestWithParam<hostile_case> {};

struct hostile_run {
    run_record record;
    scenario sc;
    pid_watch watch;
};

// The station c.station runs the hostile program, doing c.pattern.
void run_hostile(const hostile_case& c, double stall_seconds, hostile_run& out) {
    program_dir dir;
    const char* programs[] = {"slave_station", "master_station"};
    for (std::size_t i = 0; i < 2; ++i) {
        if (i == c.station)
            dir.link(programs[i], KIT_HOSTILE);
        else
            dir.link_real(programs[i]);
    }
    out.sc = default_scenario();
    out.sc.stations[c.station].machine_type = machine_type_for(c.pattern);
    auto op = make_operator(out.sc.op);
    session_options options = bench_options();
    options.station_dir = dir.path;
    if (stall_seconds > 0)
        options.stall_seconds = stall_seconds;
    session s(out.sc, *op, &out.watch, options);
    out.watch.run = &s;
    out.record = s.run();
}

void expect_named_first(const hostile_case& c, const hostile_run& run) {
    const run_record& r = run.record;
    const scenario& sc = run.sc;
    const pid_watch& watch = run.watch;
    const std::string culprit = "the " + sc.stations[c.station].name + " ";
    EXPECT_EQ(r.end, run_end::station_failed) << run_end_name(r.end) << ": " << r.error;
    EXPECT_EQ(r.error.rfind(culprit, 0), 0u) << "expected the " << sc.stations[c.station].name
                                             << " to be named first, the message is \"" << r.error << "\"";
    bool told = false;
    for (const char* b : c.broke)
        told = told || r.error.find(b) != std::string::npos;
    EXPECT_TRUE(told) << "the message does not say what was broken: \"" << r.error << "\"";
    EXPECT_EQ(exit_status_of(r), EXIT_BENCH_ERROR);
    const std::string report = json_report(r);
    EXPECT_NE(report.find("\"exit_status\": 2"), std::string::npos) << report;
    for (std::size_t i = 0; i < 2; ++i) {
        if (watch.pids[i] != 0) {
            EXPECT_TRUE(process_gone(watch.pids[i])) << sc.stations[i].name << " (pid " << watch.pids[i]
                                                     << ") is still there";
        }
    }
}

TEST_P(session_hostile, station_is_named_and_the_run_ends_with_status_2) {
    hostile_run run;
    run_hostile(GetParam(), 0, run);
    expect_named_first(GetParam(), run);
    EXPECT_LT(run.record.duration, 1 * VT_S) << "the run went on long after the station went wrong";
}

const std::vector<const char*> CLOCK_OR_RING = {"its clock", "the head of its ring", "its read position",
                                                "wrote state"};
const std::vector<const char*> RINGS = {"the head of its ring", "its read position", "ring record of",
                                        "a record of kind", "too few for a record"};

INSTANTIATE_TEST_SUITE_P(
    patterns, session_hostile,
    testing::Values(hostile_case{"slave_writes_everything", 0, stand_in::everything, CLOCK_OR_RING},
                    hostile_case{"master_writes_everything", 1, stand_in::everything, CLOCK_OR_RING},
                    hostile_case{"slave_writes_its_head", 0, stand_in::header, CLOCK_OR_RING},
                    hostile_case{"master_writes_its_head", 1, stand_in::header, CLOCK_OR_RING},
                    hostile_case{"slave_writes_its_rings", 0, stand_in::rings, RINGS},
                    hostile_case{"master_writes_its_rings", 1, stand_in::rings, RINGS},
                    hostile_case{"slave_lies_about_sizes", 0, stand_in::lying_sizes, {"where it had put only"}},
                    hostile_case{"master_lies_about_sizes", 1, stand_in::lying_sizes, {"where it had put only"}},
                    hostile_case{"slave_sends_oversized_records", 0, stand_in::oversized,
                                 {"wrote a ring record of 65535 bytes on its ring to"}},
                    hostile_case{"master_sends_oversized_records", 1, stand_in::oversized,
                                 {"wrote a ring record of 65535 bytes on its ring to"}},
                    hostile_case{"slave_sends_a_trace_record_of_no_kind", 0, stand_in::trace_kind,
                                 {"sent a trace record of 36 bytes that is not one: a kind the trace does not have"}},
                    hostile_case{"master_sends_a_trace_record_of_five_bytes", 1, stand_in::trace_size,
                                 {"sent a trace record of 5 bytes that is not one: a size other than a trace record's"}},
                    hostile_case{"slave_moves_its_clock_back", 0, stand_in::clock_back, {"moved its clock back"}},
                    hostile_case{"master_moves_its_clock_back", 1, stand_in::clock_back, {"moved its clock back"}},
                    hostile_case{"slave_floods_its_console", 0, stand_in::console_flood,
                                 {"bytes on its console beyond what it announced"}},
                    // Found by the slave, which cites the second character (1 ns after the first); the
                    // bench finds it in the master's part.
                    hostile_case{"master_sends_link_characters_1_ns_apart", 1, stand_in::link_burst,
                                 {"(the cable carries one in 1.093750 ms) (as the slave found, in a link character "
                                  "for "}}),
    [](const testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

class session_busy_stall : public testing::TestWithParam<hostile_case> {};

// Its clock creeps on: a detector that waited for it to stand would wait for
// ever. Each station has a process of its own, so the bench reads whose burned
// the stretch: the spinner is named busy, and the honest station, asleep
// waiting for it, is not named at all.
TEST_P(session_busy_stall, the_spinning_station_is_named) {
    const hostile_case& c = GetParam();
    hostile_run run;
    run_hostile(c, 0.5, run);
    expect_named_first(c, run);
    const std::string honest = run.sc.stations[1 - c.station].name;
    EXPECT_EQ(run.record.error.find("; and the " + honest + " "), std::string::npos)
        << "the " << honest << " is named too: \"" << run.record.error << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    spinners, session_busy_stall,
    testing::Values(hostile_case{"slave_spins", 0, stand_in::crawl, {"of wall time busy at "}},
                    hostile_case{"master_spins", 1, stand_in::crawl, {"of wall time busy at "}}),
    [](const testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

} // namespace
