// Every built-in and catalog scenario, run through the testbench executable,
// gives the trace digest, virtual time, exit status, report and recording it
// gave when its golden under tests/golden/digests was written. A change of
// the bench that moves any of them has changed what a run does.
//
// KIT_UPDATE_GOLDENS=1 rewrites the goldens; the diff then says which
// scenarios moved and in what. How a run is made and reduced to its golden's
// lines is digest_runs.h's, which the determinism tests share.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testbench/campaign/catalog.h"
#include "testbench/scenario/scenarios.h"
#include "tests/testbench/bench_files.h"
#include "tests/testbench/digest_runs.h"

using namespace sim;

namespace {

using bench_files::slurp;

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

    const std::string path = digest_runs::golden_path(name);
    if (digest_runs::updating_goldens()) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << run.lines;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "no digest recorded for " << name << " (KIT_UPDATE_GOLDENS=1 writes it)";
    EXPECT_EQ(run.lines, slurp(path)) << "scenario " << name << " no longer runs as recorded in " << path;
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
