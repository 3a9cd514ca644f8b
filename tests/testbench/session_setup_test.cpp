// What the bench writes into a station's slot before any station runs: the
// station's own settings and faults, and at the two ends of the serial cable
// the peer and every cable fault, whoever it was given for, all in their
// typed form, read back here as the station reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "faults/fault_slot.h"
#include "testbench/session/bench_station.h"

namespace {

// A fault placed as a scenario places it, without the scenario's own count:
// what a scenario put together by hand may hold.
fault_placement placed(const std::string& where, const std::string& text) {
    fault_value f;
    EXPECT_EQ(fault_read(text, f), "") << text;
    return {where, f, where + ":" + text, text, fault_text(f)};
}

// What a slot's list holds, one canonical text a line, as a station reads it.
std::string texts_in(const bp_fault_list& list) {
    std::vector<fault_value> faults;
    if (std::string e = slot_faults_read(list, faults); !e.empty())
        return "unreadable: " + e;
    std::string out;
    for (const fault_value& f : faults)
        out += fault_text(f) + "\n";
    return out;
}

struct slot_case {
    const char* name;
    std::function<void(scenario&)> change;
    std::size_t station;
    std::uint8_t cable_peer;
    const char* faults;       // the station's own, one canonical text a line
    const char* cable_faults; // the cable's, at this end
    const char* error;
};

// googletest finds this by argument lookup and shows the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const slot_case& c, std::ostream* os) { *os << c.name; }

class station_slot : public testing::TestWithParam<slot_case> {};

TEST_P(station_slot, holds_what_the_scenario_gives_the_station) {
    const slot_case& c = GetParam();
    scenario sc = default_scenario();
    sc.seed = 77;
    c.change(sc);
    bp_station_config slot{};
    const std::string error = write_station_config(slot, sc, c.station);
    EXPECT_EQ(error, c.error);
    if (!error.empty())
        return;
    const station_config& own = sc.stations[c.station];
    EXPECT_STREQ(slot.name, own.name.c_str());
    EXPECT_STREQ(slot.program, own.program.c_str());
    EXPECT_EQ(slot.machine_type, own.machine_type);
    EXPECT_EQ(slot.switches_down, own.switches_down) << "switches down";
    EXPECT_EQ(slot.powered, own.powered ? 1 : 0);
    EXPECT_EQ(slot.seed, 77u);
    EXPECT_EQ(slot.cable_peer, c.cable_peer) << "the station at the other end of the cable";
    EXPECT_EQ(texts_in(slot.faults), c.faults) << "the station's own faults";
    EXPECT_EQ(texts_in(slot.cable_faults), c.cable_faults) << "the cable's faults at this end";
}

const char* const CUT_A_TO_B = "link.cut:direction=a_to_b";
const char* const CUT_B_TO_A = "link.cut:direction=b_to_a";
const char* const STUCK_BIT = "buffer.stuck_bit:address=0x123,bit=3,value=1";

void add_extra(scenario& s) {
    station_config extra;
    extra.name = "extra";
    extra.faults = {placed("extra", CUT_A_TO_B)};
    s.stations.push_back(extra);
}

INSTANTIATE_TEST_SUITE_P(
    cases, station_slot,
    testing::Values(
        slot_case{"the_slave_at_end_a", [](scenario&) {}, 0, 2, "", "", ""},
        slot_case{"the_master_at_end_b", [](scenario&) {}, 1, 1, "", "", ""},
        slot_case{"a_card_fault_stays_with_its_station",
                  [](scenario& s) { s.stations[1].faults = {placed("master", STUCK_BIT)}; }, 1, 1,
                  "buffer.stuck_bit:address=0x123,bit=3,value=1\n", "", ""},
        slot_case{"a_link_fault_given_for_the_master_reaches_the_slaves_end",
                  [](scenario& s) { s.stations[1].faults = {placed("master", STUCK_BIT), placed("master", CUT_B_TO_A)}; }, 0, 2, "",
                  "link.cut:direction=b_to_a\n", ""},
        slot_case{"the_cables_own_faults_come_first",
                  [](scenario& s) {
                      s.cable.faults = {placed("cable", CUT_A_TO_B)};
                      s.stations[0].faults = {placed("slave", CUT_B_TO_A)};
                  },
                  1, 1, "", "link.cut:direction=a_to_b\nlink.cut:direction=b_to_a\n", ""},
        slot_case{"a_third_station_is_off_the_cable_even_with_a_link_fault_of_its_own", add_extra, 2, 0, "", "", ""},
        slot_case{"its_link_fault_still_goes_to_the_cable", add_extra, 1, 1, "", "link.cut:direction=a_to_b\n", ""},
        slot_case{"no_cable_no_peer",
                  [](scenario& s) {
                      s.cable.present = false;
                      s.cable.faults = {placed("cable", CUT_A_TO_B)};
                  },
                  0, 0, "", "", ""},
        slot_case{"more_faults_than_a_slot_holds",
                  [](scenario& s) { s.stations[1].faults.assign(BP_MAX_FAULTS + 1, placed("master", STUCK_BIT)); }, 1, 0, "", "",
                  "the master has more faults than a station can take"},
        slot_case{"more_cable_faults_than_a_slot_holds_are_the_cables",
                  [](scenario& s) { s.cable.faults.assign(BP_MAX_FAULTS + 1, placed("cable", CUT_A_TO_B)); }, 0, 0, "", "",
                  "the cable has more faults than it can take"},
        slot_case{"a_third_station_does_not_carry_the_cables_faults",
                  [](scenario& s) {
                      s.cable.faults.assign(BP_MAX_FAULTS + 1, placed("cable", CUT_A_TO_B));
                      station_config extra;
                      extra.name = "extra";
                      s.stations.push_back(extra);
                  },
                  2, 0, "", "", ""}),
    [](const testing::TestParamInfo<slot_case>& i) { return std::string(i.param.name); });

} // namespace
