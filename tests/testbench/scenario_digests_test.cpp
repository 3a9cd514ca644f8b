// Every built-in and catalog scenario, run through the testbench executable,
// gives the trace digest, virtual time, exit status, report and recording it
// gave when its golden under tests/golden/digests was written. A change of
// the bench that moves any of them has changed what a run does.
//
// A run that moved is told by the digests that moved, the first trace line
// that differs and the report keys that changed (digest_golden.h).
// KIT_UPDATE_GOLDENS=1 rewrites the goldens, digests and texts; the diff then
// says which scenarios moved and in what. How a run is made and reduced to
// its golden is digest_runs.h's, which the determinism tests share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testbench/campaign/catalog.h"
#include "testbench/scenario/scenarios.h"
#include "tests/testbench/digest_golden.h"
#include "tests/testbench/digest_runs.h"

using namespace sim;

namespace {

std::vector<std::string> every_scenario() {
    std::vector<std::string> names;
    for (const scenario_info& s : builtin_scenarios())
        names.emplace_back(s.name);
    for (const catalog_entry& e : fault_catalog_entries())
        names.push_back(e.name);
    return names;
}

class scenario_digest : public testing::TestWithParam<std::string> {};

TEST_P(scenario_digest, is_as_recorded) {
    const std::string& name = GetParam();
    const digest_runs::digest_result run = digest_runs::run_digest({"--scenario", name});
    ASSERT_TRUE(run.ok) << name << ": " << run.problem;

    const digest_golden::golden_files golden = digest_golden::scenario_golden(name);
    if (digest_runs::updating_goldens()) {
        digest_golden::write_golden(golden, run);
        return;
    }
    const std::string moved = digest_golden::what_moved(golden, run);
    EXPECT_TRUE(moved.empty()) << "scenario " << name << " no longer runs as recorded\n" << moved;
}

INSTANTIATE_TEST_SUITE_P(every, scenario_digest, testing::ValuesIn(every_scenario()),
                         [](const testing::TestParamInfo<std::string>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

} // namespace
