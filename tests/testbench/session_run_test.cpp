// Whole sessions through the real station programs: the default scenario
// ends with the slave halted under its banner and every row passed, and it
// repeats exactly, on an idle machine as on a loaded one.
#include <gtest/gtest.h>

#include <thread>

#include "backplane/backplane.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/verdicts.h"
#include "testbench/session/settle_watch.h"
#include "tests/support/screen_rows.h"
#include "tests/testbench/session_support.h"

using namespace sim;

namespace {

run_record run_default() {
    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    return run_session(sc, *op, nullptr, bench_options());
}

std::string screens_of(const run_record& r) {
    std::string all;
    for (const auto& s : r.stations)
        all += s.name + ":\n" + s.screen.screen_text() + s.screen.reverse_map();
    return all;
}

TEST(session_default, the_slave_halts_with_every_row_passed) {
    const run_record r = run_default();
    ASSERT_EQ(r.end, run_end::slave_halted) << run_end_name(r.end) << ": " << r.error;
    ASSERT_EQ(r.stations.size(), 2u);
    EXPECT_TRUE(r.stations[0].halted);
    EXPECT_FALSE(r.stations[1].halted) << "the master never halts";
    EXPECT_TRUE(screen_is(r.stations[0].screen,
                          {{1, "Quorla 1987  Network Packetmover Card Test    SLAVE STATION        QUORLA V 1.0"},
                           {4, "Program initialisation    completed"},
                           {5, "Buffer ram data test      passed"},
                           {6, "Buffer ram address test   passed"},
                           {7, "6801 ram address test     passed"},
                           {9, "Dip switch test           passed"},
                           {10, "Card firmware             passed  -  firmware version number 2B"},
                           {11, "Network echo test         passed"},
                           {12, "Interrupt test            passed"},
                           {13, "Transmission test         passed"},
                           {14, "Reception test            passed"},
                           {23, std::string(TEXT_STOPPED_BANNER)}}));
    const board_reading board = read_board(r.stations[0].screen);
    EXPECT_TRUE(all_passed(board));
    EXPECT_TRUE(board.stopped_banner);
    EXPECT_EQ(exit_status_of(r), EXIT_ALL_PASSED);
}

// The console chunks are the whole stream, in virtual order, and the run
// ends once every station has been quiet for the settle time after the
// slave's halt: nothing recorded lies after the end.
TEST(session_default, the_record_holds_each_console_in_virtual_order) {
    const run_record r = run_default();
    ASSERT_EQ(r.end, run_end::slave_halted) << r.error;
    for (const auto& s : r.stations) {
        console_model replay;
        vtime before = 0;
        for (const auto& c : s.console) {
            EXPECT_GE(c.at, before) << s.name << " wrote out of order";
            EXPECT_LE(c.at, r.duration) << s.name << " wrote after the end";
            before = c.at;
            replay.feed(c.bytes);
        }
        EXPECT_EQ(replay.screen_text(), s.screen.screen_text()) << s.name << "'s screen is not its console stream";
    }
    ASSERT_FALSE(r.trace.empty());
    for (std::size_t i = 1; i < r.trace.size(); ++i) {
        const trace_record& a = r.trace[i - 1];
        const trace_record& b = r.trace[i];
        EXPECT_TRUE(a.at < b.at || (a.at == b.at && (a.source < b.source || (a.source == b.source && a.seq < b.seq))))
            << "trace out of (at, source, seq) order at line " << i << ": " << trace_json_line(r, b);
    }
    EXPECT_LE(r.trace.back().at, r.duration);
    // The banner is the slave's last write, at the instant it halted.
    ASSERT_NE(r.slave_halted_at, VT_NEVER);
    EXPECT_EQ(r.stations[0].console.back().at, r.slave_halted_at);
    // The end is the settle time after the last thing any station did.
    vtime last = r.slave_halted_at;
    for (const auto& s : r.stations)
        if (!s.console.empty())
            last = std::max(last, s.console.back().at);
    for (const trace_record& t : r.trace)
        if (t.source != BENCH)
            last = std::max(last, t.at);
    EXPECT_EQ(r.duration, last + SETTLE_QUIET) << "halted at " << r.slave_halted_at << ", last activity at " << last;
}

// Three runs of one scenario, the last on a machine whose every core is busy
// with other work, leave the same trace, screens and virtual duration.
TEST(session_default, repeats_exactly_on_an_idle_and_on_a_loaded_machine) {
    struct outcome {
        std::string digest, screens;
        vtime duration;
        std::size_t lines;
    };
    std::vector<outcome> runs;
    for (std::size_t i = 0; i < 3; ++i) {
        std::unique_ptr<machine_load> load;
        if (i == 2)
            load = std::make_unique<machine_load>(static_cast<int>(std::thread::hardware_concurrency()) + 2);
        const run_record r = run_default();
        ASSERT_EQ(r.end, run_end::slave_halted) << "run " << i << ": " << r.error;
        runs.push_back({trace_sha256(r), screens_of(r), r.duration, r.trace.size()});
    }
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(runs[i].digest, runs[0].digest) << "run " << i << " left another trace (" << runs[i].lines
                                                  << " lines against " << runs[0].lines << ")";
        EXPECT_EQ(runs[i].screens, runs[0].screens) << "run " << i << " left other screens";
        EXPECT_EQ(runs[i].duration, runs[0].duration) << "run " << i << " took another virtual time";
    }
}

// An observer that asks for another pace once the run is under way and
// keeps every instant the session reported progress at.
class pacing_observer : public session_observer {
public:
    explicit pacing_observer(double s) : speed(s) {}
    void progress(const run_record&, vtime now, std::uint8_t) override { instants.push_back(now); }
    std::vector<view_command> poll_commands() override {
        if (asked || instants.empty())
            return {};
        asked = true;
        view_command c;
        c.what = view_command::kind::set_speed;
        c.speed = speed;
        return {c};
    }
    void finished(const run_record&) override {}
    double speed;
    bool asked = false;
    std::vector<vtime> instants;
};

// The observer (the live view) is shown the run's trace as it grows, so
// that it can show the last text on the link while the run goes on.
class trace_watch : public session_observer {
public:
    void progress(const run_record& record, vtime, std::uint8_t) override {
        largest = std::max(largest, record.trace.size());
        for (const trace_record& t : record.trace)
            if (t.kind == trace_kind::sio_sent)
                link_seen = true;
    }
    void finished(const run_record& record) override { at_end = record.trace.size(); }
    std::size_t largest = 0;
    std::size_t at_end = 0;
    bool link_seen = false;
};

TEST(session_default, the_observer_sees_the_trace_grow_while_the_run_goes) {
    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    trace_watch watch;
    const run_record r = run_session(sc, *op, &watch, bench_options());
    ASSERT_EQ(r.end, run_end::slave_halted) << r.error;
    EXPECT_GT(watch.largest, 0u) << "no trace record reached the observer before the end";
    EXPECT_TRUE(watch.link_seen) << "no character on the link reached the observer before the end";
    EXPECT_EQ(watch.at_end, r.trace.size());
}

// Pacing holds the run back against the wall clock; what happens stays the same.
TEST(session_pacing, changes_when_things_are_shown_never_what_happens) {
    const run_record fast = run_default();
    ASSERT_EQ(fast.end, run_end::slave_halted) << fast.error;

    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    session_options options = bench_options();
    options.speed = 50; // fifty virtual seconds a wall second at first
    pacing_observer watcher(400);
    const run_record paced = run_session(sc, *op, &watcher, options);
    ASSERT_EQ(paced.end, run_end::slave_halted) << paced.error;
    EXPECT_TRUE(watcher.asked);
    EXPECT_EQ(trace_sha256(paced), trace_sha256(fast));
    EXPECT_EQ(screens_of(paced), screens_of(fast));
    EXPECT_EQ(paced.duration, fast.duration);
    // Progress comes on a fixed grid of virtual time, whatever the pace.
    ASSERT_FALSE(watcher.instants.empty());
    for (std::size_t i = 0; i < watcher.instants.size(); ++i)
        ASSERT_EQ(watcher.instants[i], i * 10 * VT_MS) << "progress report " << i;
    EXPECT_GE(watcher.instants.back() + 10 * VT_MS, paced.duration);
}

} // namespace
