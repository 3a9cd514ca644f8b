// A universe campaign's items: every member of a small universe once, on
// the station named, with its computed expectation; a sample of the size
// asked for and the same for a seed; a universe too large run as a sample;
// a station or placement --fault would refuse refused alike.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "faults/fault_text.h"
#include "testbench/campaign/campaign_universe.h"

namespace {

// Turns a fault spec, a sample size and a seed into a campaign through universe_source, then
// checks the items, the plan or the error that comes back. Items are fetched with make(i) for i
// below size(), and their names and faults are gathered into sets, so a repeated member shows as a
// count that is too small. The plan tells which universe a run belongs to and how its members were
// picked. The error is checked before the items are touched, because a refusal leaves items null.
std::set<std::string> faults_of(item_source& items) {
    std::set<std::string> out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out.insert(items.make(i).fault);
    return out;
}

TEST(universe_campaign_items, are_every_member_once_with_its_expectation) {
    // The sample size 0 sets no number of its own: a universe as small as this one then runs
    // whole, and the seed leaves nothing out.
    universe_campaign c = universe_source("buffer.address_stuck", 0, 7);
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.items->size(), 24u);
    std::set<std::string> names, faults;
    for (std::size_t i = 0; i < c.items->size(); ++i) {
        const campaign_item item = c.items->make(i);
        names.insert(item.name);
        faults.insert(item.fault);
        EXPECT_EQ(item.fault_class, "buffer address line");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(item.fault.rfind("slave:buffer.address_stuck:line=", 0), 0u) << item.fault;
        ASSERT_TRUE(item.expect.has_value()) << item.fault << ": the buffer checks' replay gives no expectation";
        ASSERT_TRUE(item.textbook.has_value()) << item.fault;
        // Fatal on failure, because the next line indexes faults[0].
        ASSERT_EQ(item.run.stations[0].faults.size(), 1u);
        // The item's fault carries its station while the fault text does not: substr(6) drops the
        // six characters of "slave:".
        EXPECT_EQ(fault_text(item.run.stations[0].faults[0].fault), item.fault.substr(6));
    }
    EXPECT_EQ(names.size(), 24u);
    EXPECT_EQ(faults.size(), 24u);
    // The number is padded to a common width: two digits for 24 members, one digit for the six of
    // the network universe further down.
    EXPECT_TRUE(names.count("buffer.address_stuck-00")) << "member 0 is named by its number";
    ASSERT_TRUE(c.plan);
    ASSERT_EQ(c.plan->parts.size(), 1u);
    EXPECT_TRUE(c.plan->parts[0].picked.is_whole());
}

TEST(universe_campaign_items, of_a_sample_are_distinct_and_the_same_for_a_seed) {
    universe_campaign a = universe_source("buffer.stuck_bit", 50, 7);
    universe_campaign b = universe_source("buffer.stuck_bit", 50, 7);
    universe_campaign other = universe_source("buffer.stuck_bit", 50, 8);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(a.items->size(), 50u);
    // The set drops repeats, so 50 entries from 50 items mean 50 different members.
    const std::set<std::string> fa = faults_of(*a.items);
    EXPECT_EQ(fa.size(), 50u) << "a member drawn twice";
    EXPECT_EQ(faults_of(*b.items), fa);
    EXPECT_NE(faults_of(*other.items), fa);
    EXPECT_FALSE(a.plan->parts[0].picked.is_whole());
    // In any order asked for, an item is the same.
    EXPECT_EQ(a.items->make(31).fault, b.items->make(31).fault);
}

TEST(universe_campaign_items, of_one_universe_stay_the_same_whatever_follows_it) {
    universe_campaign alone = universe_source("buffer.stuck_bit", 20, 3);
    universe_campaign with = universe_source("buffer.stuck_bit,buffer.no_fall", 20, 3);
    ASSERT_EQ(with.error, "");
    // The sample size holds for each universe and is not shared out: 20 of each make 40 runs.
    ASSERT_EQ(with.plan->runs(), 40u);
    std::set<std::string> of_stuck_bits;
    for (const std::string& f : faults_of(*with.items))
        if (f.find("stuck_bit") != std::string::npos)
            of_stuck_bits.insert(f);
    // The first universe's draw must not depend on the length of the list, or adding a universe to
    // a spec would change the runs already known for that seed.
    EXPECT_EQ(of_stuck_bits, faults_of(*alone.items));
    // Each run counts in its own universe.
    for (std::size_t i = 0; i < with.items->size(); ++i) {
        const campaign_item item = with.items->make(i);
        const universe_part* part = universe_part_of(*with.plan, item.fault);
        ASSERT_NE(part, nullptr) << item.fault;
        // The universe's name must start at index 6, right after "slave:". The added colon keeps a
        // name from matching a longer one that begins with it.
        EXPECT_EQ(item.fault.find(std::string(part->universe.name()) + ":"), 6u) << item.fault;
    }
    // The station counts as well as the kind: the plan holds this kind for the slave alone. The
    // next line asks for a kind that is not in the plan.
    EXPECT_EQ(universe_part_of(*with.plan, "master:buffer.stuck_bit:address=0x000,bit=0,value=0"), nullptr);
    EXPECT_EQ(universe_part_of(*with.plan, "slave:buffer.no_rise:address=0x000,bit=0"), nullptr);
}

TEST(universe_campaign_items, of_a_universe_above_the_limit_are_a_sample) {
    universe_campaign c = universe_source("buffer.coupling", 0, 1);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.items->size(), UNIVERSE_DEFAULT_SAMPLE);
    // The plan keeps the full size, 805109760 members, beside the much smaller number of items
    // drawn.
    EXPECT_EQ(c.plan->parts[0].picked.universe_size(), 4096ull * 4095 * 48);
    const campaign_item item = c.items->make(0);
    EXPECT_EQ(item.fault_class, "buffer coupling");
    EXPECT_EQ(item.memory_model.rfind("buffer coupling, aggressor ", 0), 0u) << item.memory_model;
}

TEST(universe_campaign_items, go_to_the_station_named) {
    universe_campaign c = universe_source("master:network.lose_frame", 0, 1);
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.items->size(), 6u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < 6; ++i) {
        const campaign_item item = c.items->make(i);
        names.insert(item.name);
        EXPECT_EQ(item.fault_class, "network");
        EXPECT_FALSE(item.expect.has_value()) << "a network fault is observed only";
        // Station 1 is the master and station 0 the slave, so the fault must appear in the one and
        // leave the other empty.
        EXPECT_EQ(item.run.stations[1].faults.size(), 1u) << item.fault;
        EXPECT_TRUE(item.run.stations[0].faults.empty()) << item.fault;
    }
    // A station named in the spec goes into the item's name, with a hyphen in place of the colon.
    // The slave's items above carry no station.
    EXPECT_TRUE(names.count("master-network.lose_frame-0"));
    // Link faults go to the cable whatever station they name.
    universe_campaign link = universe_source("link.cut", 0, 1);
    ASSERT_EQ(link.error, "");
    EXPECT_EQ(link.items->size(), 3u);
    EXPECT_EQ(link.items->make(0).fault_class, "link");
}

struct refusal_case {
    const char* name;
    const char* spec;
    const char* error;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

// Messages are compared in full. The cable case gives only value=1, yet its message names a
// complete fault, with address=0x000 and bit=0 filled in.
const refusal_case REFUSALS[] = {
    {"a_station_the_bench_has_not", "extra:irq.dead",
     "the fault \"extra:irq.dead\" names the station \"extra\", which this scenario does not have (its stations are slave "
     "and master, and cable takes the link faults)"},
    {"a_card_fault_on_the_cable", "cable:buffer.stuck_bit:value=1",
     "bad fault \"cable:buffer.stuck_bit:address=0x000,bit=0,value=1\": the cable takes only the link faults (link.*)"},
    {"an_unknown_kind", "buffer.stuk_bit",
     "unknown fault \"buffer.stuk_bit\" (did you mean \"buffer.stuck_bit\"? 'testbench faults' lists every fault)"},
};

class universe_campaign_refusals : public testing::TestWithParam<refusal_case> {};

TEST_P(universe_campaign_refusals, say_what_is_wrong) {
    const refusal_case& c = GetParam();
    universe_campaign u = universe_source(c.spec, 0, 1);
    EXPECT_EQ(u.error, c.error);
    // A refusal hands out no item source, so callers must look at error before using items.
    EXPECT_EQ(u.items, nullptr);
}

// GoogleTest builds test names from this, so each case name must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(specs, universe_campaign_refusals, testing::ValuesIn(REFUSALS),
                         [](const testing::TestParamInfo<refusal_case>& i) { return std::string(i.param.name); });

} // namespace
