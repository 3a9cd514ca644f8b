// A station that spins in its turn, in a station_host that runs both: the
// other station waits for a turn that never comes, and both clocks stand.
// The bench names the spinning station, busy in its turn, by what its host
// wrote in its part, not the one whose clock happens to be the slowest.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "tests/testbench/session_support.h"

using namespace sim;

namespace {

struct spin_case {
    const char* name;
    const char* spinner; // the role whose module spins
    const char* other;
};

void PrintTo(const spin_case& c, std::ostream* os) { *os << c.name; }

// The host started anew, or forked from a template (as a campaign's runs are).
class host_spin : public testing::TestWithParam<std::tuple<spin_case, bool>> {};

TEST_P(host_spin, names_the_station_in_its_turn) {
    const spin_case& c = std::get<0>(GetParam());
    const templated_hosts hosts(std::get<1>(GetParam()));
    program_dir dir;
    dir.link_real("station_host");
    dir.link_real(std::string(c.other) + "_station.so");
    dir.link(std::string(c.spinner) + "_station.so", KIT_SPINNING_PROGRAM);
    scenario sc = default_scenario();
    auto op = make_operator(sc.op);
    session_options options = bench_options();
    options.station_dir = dir.path;
    options.stall_seconds = 0.5;
    const run_record r = run_session(sc, *op, nullptr, options);
    EXPECT_EQ(r.end, run_end::station_failed) << run_end_name(r.end) << ": " << r.error;
    EXPECT_EQ(exit_status_of(r), EXIT_BENCH_ERROR);
    EXPECT_EQ(r.error.rfind(std::string("the ") + c.spinner + " stopped advancing at ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("of wall time in its turn"), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(roles, host_spin,
                         testing::Combine(testing::Values(spin_case{"the_slave_spins", "slave", "master"},
                                                          spin_case{"the_master_spins", "master", "slave"}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<spin_case, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) ? "_from_a_template" : "_anew");
                         });

} // namespace
