// The rules a station holds the others' traffic to (backplane/medium_rules.h)
// are no tighter than the models: every run of the fault catalog and of a
// random campaign of 2,000 runs (200 under the address sanitizer, whose runs
// cost ten times as much), in one process and in a process each, ends
// without a breach, that is without a run that ends as a station's failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testbench/campaign/campaign_item.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/observation.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/operators/operators.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t RANDOM_RUNS = 200;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t RANDOM_RUNS = 200;
#else
constexpr std::size_t RANDOM_RUNS = 2000;
#endif
#else
constexpr std::size_t RANDOM_RUNS = 2000;
#endif

std::string station_dir() { return own_directory() + "/../bin"; }

scenario_runner runner(bool one_process_each) {
    return [one_process_each](const scenario& s) {
        std::unique_ptr<bench_operator> op = make_operator(s.op);
        session_options options;
        options.speed = 0;
        options.station_dir = station_dir();
        options.one_process_each = one_process_each;
        return observe(run_session(s, *op, nullptr, options));
    };
}

struct campaign_case {
    const char* name;
    std::vector<campaign_item> (*items)();
    bool one_process_each;
};

void PrintTo(const campaign_case& c, std::ostream* os) { *os << c.name; }

std::vector<campaign_item> random_campaign() { return random_items(RANDOM_RUNS, 19); }

const campaign_case CASES[] = {
    {"the_catalog_in_one_process", catalog_items, false},
    {"the_catalog_in_a_process_each", catalog_items, true},
    {"a_random_campaign_in_one_process", random_campaign, false},
    {"a_random_campaign_in_a_process_each", random_campaign, true},
};

class campaign_media : public testing::TestWithParam<campaign_case> {};

TEST_P(campaign_media, no_run_finds_a_station_breaking_the_rules_of_its_media) {
    const campaign_case& c = GetParam();
    const std::vector<campaign_result> results = run_campaign(c.items(), 6, runner(c.one_process_each));
    for (const campaign_result& r : results) {
        EXPECT_TRUE(r.observed.ran) << r.item.name << " " << r.item.fault << ": " << r.observed.error;
        EXPECT_NE(r.observed.end, run_end::station_failed)
            << r.item.name << " " << r.item.fault << ": " << r.observed.error;
    }
}

INSTANTIATE_TEST_SUITE_P(media_runs, campaign_media, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<campaign_case>& i) { return std::string(i.param.name); });

} // namespace
