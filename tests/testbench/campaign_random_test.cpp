// Random campaigns: the draw repeats from its seed, every fault drawn is one
// the bench takes, the replayed checks agree with the catalog's hand-worked
// expectations, and a small random campaign on the bench comes out as its
// computed expectations say.
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "faults/fault_text.h"
#include "faults/fault_value.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/catalog.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/scenario/scenarios.h"
#include "testbench/session/session.h"

using namespace sim;

namespace {

std::vector<std::string> specs_of(const std::vector<random_fault>& faults) {
    std::vector<std::string> specs;
    for (const random_fault& f : faults)
        specs.push_back(f.fault_class + " | " + f.placed.given);
    return specs;
}

TEST(random_draw, the_same_seed_gives_the_same_faults) {
    EXPECT_EQ(specs_of(draw_random_faults(300, 42)), specs_of(draw_random_faults(300, 42)));
    EXPECT_NE(specs_of(draw_random_faults(300, 42)), specs_of(draw_random_faults(300, 43)));
    // A longer draw begins with the shorter one.
    const std::vector<std::string> ten = specs_of(draw_random_faults(10, 9));
    const std::vector<std::string> twenty = specs_of(draw_random_faults(20, 9));
    EXPECT_EQ(ten, std::vector<std::string>(twenty.begin(), twenty.begin() + 10));
}

// The sequence belongs to the seed alone, not to the compiler or the
// standard library: the first faults of seed 1, as any build must draw them.
TEST(random_draw, seed_1_draws_these_faults_on_every_build) {
    const std::vector<std::string> expected = {
        "6801 RAM | slave:cpu.no_rise:address=0xE1,bit=3",
        "buffer transition | slave:buffer.no_rise:address=0x619,bit=6",
        "buffer coupling | slave:buffer.coupling:aggressor=0xEEB,victim=0xF50,bit=7,trigger=change,effect=set",
        "link | cable:link.flip_bit:direction=a_to_b,bit=0,index=2",
        "buffer data line | slave:buffer.data_short:a=3,b=5,wire=and",
        "buffer data line | slave:buffer.data_short:a=1,b=3,wire=or",
        "network | master:network.corrupt_frame:kind=message,direction=out,byte=22,xor=0x08",
        "6801 RAM | slave:cpu.no_fall:address=0x9F,bit=3",
    };
    EXPECT_EQ(specs_of(draw_random_faults(expected.size(), 1)), expected);
}

TEST(random_draw, every_fault_drawn_is_taken_by_the_bench_and_every_class_comes_up) {
    std::map<std::string, int> per_class;
    for (const random_fault& f : draw_random_faults(400, 5)) {
        scenario s = default_scenario();
        EXPECT_EQ(add_fault(s, f.placed.given), "") << f.placed.given;
        ++per_class[f.fault_class];
    }
    const std::set<std::string> classes = {"buffer stuck-at", "buffer transition", "buffer address line", "buffer data line",
                                           "buffer coupling", "6801 RAM", "network", "link"};
    for (const std::string& c : classes)
        EXPECT_GT(per_class[c], 20) << c;
    EXPECT_EQ(per_class.size(), classes.size());
}

TEST(random_draw, buffer_and_6801_faults_get_expectations_network_and_link_faults_none) {
    for (const random_fault& f : draw_random_faults(400, 11)) {
        const bool computed = f.fault_class.rfind("buffer", 0) == 0 || f.fault_class == "6801 RAM";
        if (!computed) {
            EXPECT_FALSE(f.expect.has_value()) << f.placed.given;
            continue;
        }
        // Address and data line faults are always caught by the buffer checks;
        // only a fault on a cell inside the card's traffic may be left open.
        if (f.fault_class == "buffer address line" || f.fault_class == "buffer data line" || f.fault_class == "6801 RAM") {
            EXPECT_TRUE(f.expect.has_value()) << f.placed.given;
        }
    }
}

// The replay of the checks, run on the catalog's own buffer and 6801 faults,
// must agree with the expectations worked out by hand for them.
struct replayed_entry {
    std::string name;
    fault_value fault;
};

void PrintTo(const replayed_entry& e, std::ostream* os) { *os << e.name; }

std::vector<replayed_entry> single_memory_faults() {
    std::vector<replayed_entry> out;
    for (const catalog_entry& e : fault_catalog_entries()) {
        if (!e.fault || e.fault->where != "slave")
            continue;
        const std::string_view name = fault_name(e.fault->fault);
        if ((name.rfind("buffer.", 0) == 0 || name.rfind("cpu.", 0) == 0) && name != "cpu.version")
            out.push_back({e.name, e.fault->fault});
    }
    return out;
}

class replay_agrees : public testing::TestWithParam<replayed_entry> {};

TEST_P(replay_agrees, with_the_catalog) {
    const catalog_entry& e = *find_catalog_entry(GetParam().name);
    const fault_value& fault = GetParam().fault;
    const std::string text = fault_text(fault);
    int first_failed = 0;
    for (std::size_t i = 0; i < BOARD_ROW_COUNT && first_failed == 0; ++i)
        if (e.expect.rows[i] == verdict::failed)
            first_failed = BOARD_ROWS[i].row;
    if (text.rfind("buffer.", 0) == 0) {
        // The buffer checks catch it in row 5 or 6, or let it through to a later check (or none).
        const int expected = first_failed == ROW_BUFFER_DATA || first_failed == ROW_BUFFER_ADDRESS ? first_failed : 0;
        EXPECT_EQ(buffer_checks_verdict(fault), expected) << text << ": the catalog expects " << expected_summary(e.expect);
    } else {
        EXPECT_EQ(ram_check_verdict(fault), first_failed == ROW_6801_RAM ? 1 : 0) << text << ": the catalog expects " << expected_summary(e.expect);
    }
}

INSTANTIATE_TEST_SUITE_P(catalog, replay_agrees, testing::ValuesIn(single_memory_faults()),
                         [](const testing::TestParamInfo<replayed_entry>& row) {
                             std::string name;
                             for (char c : row.param.name)
                                 name += c == '-' ? '_' : c;
                             return name;
                         });

// A short random campaign on the bench: every computed expectation holds.
TEST(random_campaign, comes_out_as_computed) {
    const std::vector<campaign_item> items = random_items(16, 2024);
    const std::vector<campaign_result> results = run_campaign(items, 4, session_runner(own_directory() + "/../bin"));
    std::size_t computed = 0;
    for (const campaign_result& r : results) {
        EXPECT_TRUE(r.observed.ran) << r.item.name << " " << r.item.fault << ": " << r.observed.error;
        if (r.item.expect)
            ++computed;
        std::string why;
        for (const std::string& d : r.differences)
            why += "\n  " + d;
        EXPECT_TRUE(r.differences.empty()) << r.item.name << " " << r.item.fault << why;
    }
    EXPECT_GT(computed, 4u);
}

} // namespace
