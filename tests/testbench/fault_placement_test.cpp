// A fault is typed where it enters the bench, and the same fault is the same
// placement whichever edge it enters by: a --fault option, a scenario file's
// fault line, the catalog's entries and the random campaign's draws. The
// slot carries it to its station unchanged.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_slot.h"
#include "faults/fault_text.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/catalog.h"
#include "testbench/scenario/scenarios.h"
#include "testbench/session/bench_station.h"

// A placement as a failure shows it.
void PrintTo(const fault_placement& p, std::ostream* os) {
    *os << "{where " << p.where << ", given \"" << p.given << "\", text \"" << p.text << "\", canonical \"" << p.canonical
        << "\", value " << fault_text(p.fault) << "}";
}

namespace {

// A fault made in code, by the edge that made it.
struct made_fault {
    std::string name;
    fault_placement placed;
};
void PrintTo(const made_fault& m, std::ostream* os) { *os << m.name; }

// Every catalog entry with a fault, and the first draws of two seeds.
std::vector<made_fault> faults_made_in_code() {
    std::vector<made_fault> out;
    for (const catalog_entry& e : fault_catalog_entries())
        if (e.fault)
            out.push_back({"catalog_" + e.name, *e.fault});
    for (std::uint64_t seed : {7u, 2024u}) {
        std::size_t n = 0;
        for (const random_fault& f : draw_random_faults(40, seed))
            out.push_back({"random_seed_" + std::to_string(seed) + "_draw_" + std::to_string(++n), f.placed});
    }
    return out;
}

std::string row_name(const testing::TestParamInfo<made_fault>& i) {
    std::string name;
    for (char c : i.param.name)
        name += c == '-' ? '_' : c;
    return name;
}

// The one fault a scenario holds, wherever it went.
std::vector<fault_placement> every_fault_of(const scenario& s) {
    std::vector<fault_placement> out = s.cable.faults;
    for (const station_config& st : s.stations)
        out.insert(out.end(), st.faults.begin(), st.faults.end());
    return out;
}

class edges_agree : public testing::TestWithParam<made_fault> {};

TEST_P(edges_agree, on_the_placement_and_its_canonical_text) {
    const fault_placement& made = GetParam().placed;

    fault_placement option;
    ASSERT_EQ(read_fault_option(default_scenario(), made.given, option), "") << "--fault " << made.given;
    EXPECT_EQ(option, made) << "--fault " << made.given;

    const scenario_parse file = parse_scenario_file("fault " + made.given + "\n", "file");
    ASSERT_EQ(file.error, "") << "fault " << made.given;
    const std::vector<fault_placement> in_file = every_fault_of(file.result);
    ASSERT_EQ(in_file.size(), 1u);
    EXPECT_EQ(in_file[0], made) << "fault " << made.given;

    EXPECT_EQ(made.canonical, fault_canonical(made.text));
}

// What its station reads from the slot is the fault placed, in the
// canonical text the reports give it, and it breaks what its text breaks.
TEST_P(edges_agree, and_the_slot_carries_it_to_its_station) {
    const fault_placement& made = GetParam().placed;
    scenario s = default_scenario();
    ASSERT_EQ(place_fault(s, made), "");
    const std::size_t index = made.where == "master" ? 1 : 0;
    bp_station_config slot{};
    ASSERT_EQ(write_station_config(slot, s, index), "");
    std::vector<fault_value> own, cable;
    ASSERT_EQ(slot_faults_read(slot.faults, own), "");
    ASSERT_EQ(slot_faults_read(slot.cable_faults, cable), "");
    const std::vector<fault_value>& carried = made.on_cable() ? cable : own;
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_TRUE((made.on_cable() ? own : cable).empty());
    EXPECT_EQ(fault_text(carried[0]), made.canonical);
    sim::fault_set read_back, from_text;
    fault_apply(read_back, carried[0]);
    ASSERT_EQ(fault_add(from_text, made.text), "");
    EXPECT_EQ(read_back.texts, from_text.texts);
}

INSTANTIATE_TEST_SUITE_P(made_in_code, edges_agree, testing::ValuesIn(faults_made_in_code()), row_name);

} // namespace
