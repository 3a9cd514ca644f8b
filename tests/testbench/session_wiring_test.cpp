// The bench wires what the scenario says: a third station on the network,
// no cable, a master switched off, a cable fault given for either station
// or for the cable. Each shows on the slave's board as the kit reports it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

#include "testbench/operators/operators.h"
#include "testbench/reports/verdicts.h"
#include "testbench/scenario/scenarios.h"
#include "tests/testbench/session_support.h"

using namespace sim;

namespace {

struct wiring_case {
    const char* name;
    std::function<void(scenario&)> change;
    std::map<int, verdict> rows; // rows 11 to 14 of the board
    const char* message;         // the message line at the end
};

void PrintTo(const wiring_case& c, std::ostream* os) { *os << c.name; }

class session_wiring : public testing::TestWithParam<wiring_case> {};

TEST_P(session_wiring, shows_on_the_slaves_board) {
    const wiring_case& c = GetParam();
    scenario sc = default_scenario();
    c.change(sc);
    auto op = make_operator(sc.op);
    const run_record r = run_session(sc, *op, nullptr, bench_options());
    ASSERT_EQ(r.end, run_end::slave_halted) << run_end_name(r.end) << ": " << r.error;
    const board_reading board = read_board(r.stations[0].screen);
    for (const row_verdict& row : board.rows) {
        verdict want = row.row < 11 ? verdict::passed : c.rows.at(row.row);
        EXPECT_EQ(row.result, want) << "row " << row.row << " (" << row.label << ") shows \"" << row.cell
                                    << "\", expected " << verdict_text(want);
    }
    EXPECT_EQ(board.message_line, c.message);
    EXPECT_TRUE(board.stopped_banner);
}

constexpr verdict P = verdict::passed;
constexpr verdict F = verdict::failed;
constexpr verdict N = verdict::not_done;

INSTANTIATE_TEST_SUITE_P(
    scenarios, session_wiring,
    testing::Values(
        // A bare card at address 0 answers the echo check's poll besides the master.
        wiring_case{"third_station_on_the_network",
                    [](scenario& s) {
                        station_config extra;
                        extra.name = "extra";
                        extra.switches_down = 0;
                        s.stations.push_back(extra);
                    },
                    {{11, F}, {12, N}, {13, N}, {14, N}},
                    "multiple receiving stations found"},
        wiring_case{"master_switched_off", [](scenario& s) { s.stations[1].powered = false; },
                    {{11, F}, {12, N}, {13, N}, {14, N}}, "no other station found"},
        // Without a cable the master never hears a request.
        wiring_case{"no_cable", [](scenario& s) { s.cable.present = false; }, {{11, P}, {12, F}, {13, F}, {14, N}},
                    "packetmover card transmission retry count exceeded"},
        // Only the answer travels from master to slave: the requests still arrive.
        wiring_case{"cable_cut_towards_the_slave_given_for_the_master",
                    [](scenario& s) { EXPECT_EQ(add_fault(s, "master:link.cut:direction=b_to_a"), ""); },
                    {{11, P}, {12, P}, {13, F}, {14, N}},
                    "No answer from master station - check the coordination cable and the master"},
        wiring_case{"cable_cut_towards_the_master_given_for_the_cable",
                    [](scenario& s) { EXPECT_EQ(add_fault(s, "cable:link.cut:direction=a_to_b"), ""); },
                    {{11, P}, {12, F}, {13, F}, {14, N}}, "packetmover card transmission retry count exceeded"}),
    [](const testing::TestParamInfo<wiring_case>& i) { return std::string(i.param.name); });

} // namespace
