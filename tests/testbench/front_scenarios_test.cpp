// The built-in scenarios and the scenario file's parser.
#include <ostream>

#include <gtest/gtest.h>

#include "backplane/backplane.h"
#include "faults/fault_text.h"
#include "testbench/operators/operators.h"
#include "testbench/scenario/scenarios.h"

using namespace sim;

namespace {

// The faults as their lines gave them, without the station.
std::vector<std::string> texts_of(const std::vector<fault_placement>& faults) {
    std::vector<std::string> out;
    for (const fault_placement& f : faults)
        out.push_back(f.text);
    return out;
}

// Gives a pointer to the first station of that name, or nullptr if there is none. It points into
// s.stations, so it is good only while the scenario lives and its list of stations is left alone.
const station_config* station(const scenario& s, const std::string& name) {
    for (const station_config& st : s.stations)
        if (st.name == name)
            return &st;
    return nullptr;
}

// The order matters as well as the contents: the fault tests further down take stations[0] for the
// slave and stations[1] for the master.
TEST(default_scenario, two_healthy_machines_and_the_automatic_operator) {
    const scenario s = default_scenario();
    // An assertion that ends the test, because the lines below index both entries and would read
    // past the end of a shorter list.
    ASSERT_EQ(s.stations.size(), 2u);
    EXPECT_EQ(s.stations[0].name, "slave");
    EXPECT_EQ(s.stations[0].program, "slave_station");
    EXPECT_EQ(s.stations[1].name, "master");
    EXPECT_EQ(s.stations[1].program, "master_station");
    // Only the bits in ALL_SWITCHES count as the address, so both sides are masked before they are
    // compared.
    EXPECT_NE(s.stations[0].switches_down & ALL_SWITCHES, s.stations[1].switches_down & ALL_SWITCHES) << "two stations at one address";
    EXPECT_TRUE(s.stations[0].faults.empty());
    EXPECT_TRUE(s.stations[1].faults.empty());
    EXPECT_TRUE(s.cable.present);
    EXPECT_EQ(s.op.mode, operator_config::kind::automatic);
}

TEST(builtin_scenarios, every_one_is_found_and_well_formed) {
    const std::vector<scenario_info> all = builtin_scenarios();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].name, "default");
    for (const scenario_info& info : all) {
        scenario s;
        ASSERT_TRUE(find_builtin_scenario(info.name, s)) << "built-in scenario \"" << info.name << "\" does not read";
        EXPECT_EQ(s.name, info.name);
        EXPECT_FALSE(s.description.empty()) << info.name;
        ASSERT_NE(station(s, "slave"), nullptr) << info.name;
        for (const station_config& st : s.stations)
            for (const fault_placement& f : st.faults)
                EXPECT_EQ(fault_problem(f.fault), "") << info.name << ": fault \"" << f.given << "\" on " << st.name;
    }
    scenario none;
    EXPECT_FALSE(find_builtin_scenario("no-such-scenario", none));
}

TEST(scenario_file, every_setting) {
    const scenario_parse p = parse_scenario_file("# a whole file\n"
                                                 "name        slow-hands\n"
                                                 "description the operator takes his time   # a comment\n"
                                                 "seed        0x10\n"
                                                 "bound       120s\n"
                                                 "reaction    1.5s\n"
                                                 "station     slave machine=1 switches=0x2A\n"
                                                 "station     master power=off\n"
                                                 "station     extra program=none switches=7\n"
                                                 "fault       buffer.stuck_bit:address=0x123,bit=3,value=1\n"
                                                 "fault       master:irq.dead\n"
                                                 "fault       cable:link.drop:index=2\n"
                                                 "cable       absent\n",
                                                 "file.txt");
    ASSERT_EQ(p.error, "");
    const scenario& s = p.result;
    EXPECT_EQ(s.name, "slow-hands");
    EXPECT_EQ(s.description, "the operator takes his time");
    EXPECT_EQ(s.seed, 16u);
    EXPECT_EQ(s.virtual_bound, 120 * VT_S);
    EXPECT_EQ(s.op.reaction, 1500 * VT_MS);
    EXPECT_EQ(s.op.mode, operator_config::kind::automatic);
    ASSERT_EQ(s.stations.size(), 3u);
    EXPECT_EQ(s.stations[0].machine_type, 1);
    EXPECT_EQ(s.stations[0].switches_down, 0x2A);
    EXPECT_EQ(texts_of(s.stations[0].faults), std::vector<std::string>{"buffer.stuck_bit:address=0x123,bit=3,value=1"});
    EXPECT_FALSE(s.stations[1].powered);
    EXPECT_EQ(texts_of(s.stations[1].faults), std::vector<std::string>{"irq.dead"});
    EXPECT_EQ(s.stations[2].name, "extra");
    EXPECT_EQ(s.stations[2].program, "");
    EXPECT_EQ(s.stations[2].switches_down, 7);
    EXPECT_FALSE(s.cable.present);
    EXPECT_EQ(texts_of(s.cable.faults), std::vector<std::string>{"link.drop:index=2"});
}

// The text has no operator line and no name line: the steps alone switch the operator to scripted,
// and the name comes from the second argument.
TEST(scenario_file, steps_make_the_operator_scripted) {
    // A # inside quotes belongs to the awaited message, while one outside them starts a comment.
    // The first line has the comment, the second has the quoted #.
    const scenario_parse p = parse_scenario_file("after \"move all\" 600ms up all   # with a # in a comment\n"
                                                 "after \"turn down # here\" 1s down 1 2 3 4 5 6\n"
                                                 "never\n",
                                                 "steps");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.result.name, "steps");
    EXPECT_EQ(p.result.op.mode, operator_config::kind::scripted);
    // Three lines give two entries, because never adds no step to the script.
    ASSERT_EQ(p.result.op.script.size(), 2u);
    EXPECT_EQ(p.result.op.script[1].wait_for_message, "turn down # here");
    // Naming switches 1 to 6 one by one sets the same bits as ALL_SWITCHES.
    EXPECT_EQ(p.result.op.script[1].set_down, ALL_SWITCHES);
}

// The default scenario has a master, so "absent" has to remove its entry from the list and not
// merely switch it off, as power=off does.
TEST(scenario_file, master_absent_leaves_the_slave_alone) {
    const scenario_parse p = parse_scenario_file("station master absent\n", "alone");
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.result.stations.size(), 1u);
    EXPECT_EQ(p.result.stations[0].name, "slave");
}

// One text the parser must refuse. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct bad_file {
    const char* name;
    const char* text;
    const char* error;
};

// A failing row is named, not dumped as bytes.
void PrintTo(const bad_file& c, std::ostream* os) { *os << c.name; }

class scenario_file_errors : public testing::TestWithParam<bad_file> {};

// The whole message is compared, not a part of it, so rewording an error in the parser means
// changing its row here too.
TEST_P(scenario_file_errors, name_the_line_and_the_fault) {
    const scenario_parse p = parse_scenario_file(GetParam().text, "bad");
    EXPECT_EQ(p.error, GetParam().error) << "file:\n" << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    files, scenario_file_errors,
    testing::Values(
        bad_file{"unknown_setting", "# fine\nspeed 3\n",
                 "line 2: unknown setting \"speed\", did you mean \"seed\"? (name, description, seed, bound, reaction, station, fault, cable, operator, or a step: at, after, never)"},
        bad_file{"bad_switches", "station slave switches=0x40\n",
                 "line 1: switches \"0x40\" is not a setting of six switches (0 to 63, or 0x00 to 0x3F)"},
        bad_file{"bad_machine", "station slave machine=256\n", "line 1: machine type \"256\" is not a byte (0 to 255)"},
        bad_file{"unknown_station_setting", "station master colour=red\n",
                 "line 1: unknown station setting \"colour=red\" (settings are program=, machine=, switches=, power=)"},
        bad_file{"slave_absent", "station slave absent\n", "line 1: the slave cannot be absent: it is the machine under test"},
        bad_file{"unknown_program", "station extra program=doom\n",
                 "line 1: unknown program \"doom\" (slave_station, master_station or none)"},
        bad_file{"bad_bound", "bound forever\n",
                 "line 1: bound \"forever\" is not a time (a number with ns, us, ms or s, as in 120s)"},
        bad_file{"bad_step", "at 1s down 9\n", "line 1: unknown switch \"9\" (switches are 1 to 6 or all)"},
        bad_file{"step_after_never", "never\nat 1s up 1\n", "line 2: a step after never can never be reached"},
        bad_file{"steps_but_automatic", "operator automatic\nat 1s up 1\n",
                 "the file gives operator steps, but its operator is not scripted"},
        bad_file{"cable_word", "cable cut\n", "line 1: cable is present or absent, not \"cut\""},
        bad_file{"cable_takes_link_faults_only", "fault cable:irq.dead\n",
                 "line 1: bad fault \"cable:irq.dead\": the cable takes only the link faults (link.*)"},
        bad_file{"station_name_with_a_colon", "station a:b program=none\n",
                 "line 1: a station's name is a word of letters, digits, - and _, not \"a:b\""},
        bad_file{"station_name_with_a_quote", "station \"extra\" program=none\n",
                 "line 1: a station's name is a word of letters, digits, - and _, not \"\"extra\"\""},
        bad_file{"machine_minus_zero", "station slave machine=-0\n", "line 1: machine type \"-0\" is not a byte (0 to 255)"},
        bad_file{"fault_number_with_a_sign", "fault slave:buffer.stuck_bit:address=-0,bit=3,value=1\n",
                 "line 1: bad fault \"slave:buffer.stuck_bit:address=-0,bit=3,value=1\": buffer.stuck_bit: address must be "
                 "0x000-0xFFF, not \"-0\""},
        bad_file{"fault_for_a_missing_master", "station master absent\nfault master:irq.dead\n",
                 "line 2: the fault \"master:irq.dead\" is for the master, which this scenario does not have"}),
    [](const testing::TestParamInfo<bad_file>& i) { return std::string(i.param.name); });

TEST(fault_option, prefix_chooses_the_station_and_the_catalog_checks_the_text) {
    scenario s = default_scenario();
    EXPECT_EQ(add_fault(s, "irq.dead"), "");
    EXPECT_EQ(add_fault(s, "master:network.absent"), "");
    EXPECT_EQ(add_fault(s, "cable:link.cut"), "");
    EXPECT_EQ(add_fault(s, "slave:buffer.stuck_bit:address=0x123,bit=3,value=1"), "");
    EXPECT_EQ(texts_of(s.stations[0].faults), (std::vector<std::string>{"irq.dead", "buffer.stuck_bit:address=0x123,bit=3,value=1"}));
    EXPECT_EQ(texts_of(s.stations[1].faults), std::vector<std::string>{"network.absent"});
    EXPECT_EQ(texts_of(s.cable.faults), std::vector<std::string>{"link.cut"});

    const std::string unknown = add_fault(s, "buffer.stuk_bit:address=1");
    EXPECT_NE(unknown.find("bad fault \"buffer.stuk_bit:address=1\": "), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("buffer.stuk_bit"), std::string::npos) << unknown;
    EXPECT_NE(add_fault(s, "buffer.stuck_bit:address=0x123,bit=9").find("bit"), std::string::npos);
    EXPECT_NE(add_fault(s, "").find("empty"), std::string::npos);
    EXPECT_EQ(s.stations[0].faults.size(), 2u) << "a bad fault is not added";
}

} // namespace

// ---- what a slot holds, counted as the scenario is read --------------------------

std::string lines(std::size_t n, const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += line + "\n";
    return out;
}

struct capacity_case {
    const char* name;
    std::string file;
    std::string error; // "" when it fits
};
void PrintTo(const capacity_case& c, std::ostream* os) { *os << c.name; }

class slot_capacity : public testing::TestWithParam<capacity_case> {};

TEST_P(slot_capacity, is_checked_as_the_file_is_read) {
    EXPECT_EQ(parse_scenario_file(GetParam().file, "many").error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    files, slot_capacity,
    testing::Values(
        capacity_case{"a_full_station", lines(BP_MAX_FAULTS, "fault irq.dead"), ""},
        capacity_case{"one_fault_more_than_a_station_takes", lines(BP_MAX_FAULTS + 1, "fault irq.dead"),
                      "line 65: the fault \"irq.dead\" is one too many for the slave: a station takes at most 64 faults "
                      "of its own"},
        capacity_case{"each_station_has_a_slot_of_its_own",
                      lines(BP_MAX_FAULTS, "fault irq.dead") + lines(BP_MAX_FAULTS, "fault master:irq.dead"), ""},
        capacity_case{"link_faults_given_for_a_station_are_the_cables_not_its_own",
                      lines(BP_MAX_FAULTS, "fault irq.dead") + lines(BP_MAX_FAULTS, "fault slave:link.drop"), ""},
        capacity_case{"the_cable_counts_the_link_faults_of_every_station",
                      lines(BP_MAX_FAULTS / 2, "fault cable:link.drop") + lines(BP_MAX_FAULTS / 2, "fault master:link.cut") +
                          "fault slave:link.drop:index=3\n",
                      "line 65: the fault \"slave:link.drop:index=3\" is one too many for the cable: it takes at most "
                      "64 link faults"}),
    [](const testing::TestParamInfo<capacity_case>& i) { return std::string(i.param.name); });

TEST(fault_option, beyond_what_the_slot_holds_is_refused_before_any_run) {
    scenario s = default_scenario();
    for (std::size_t i = 0; i < BP_MAX_FAULTS; ++i)
        ASSERT_EQ(add_fault(s, "network.lose_frame:index=" + std::to_string(i + 1)), "");
    EXPECT_EQ(add_fault(s, "slave:irq.dead"),
              "the fault \"slave:irq.dead\" is one too many for the slave: a station takes at most 64 faults of its own");
    EXPECT_EQ(s.stations[0].faults.size(), BP_MAX_FAULTS) << "the fault refused is not added";
    EXPECT_EQ(add_fault(s, "master:irq.dead"), "") << "the master's slot is its own";
}
