#pragma once
// The built-in scenarios and the scenario file.
//
// A scenario file is plain text, one setting per line; '#' starts a comment.
// Every file starts from the default scenario (a healthy slave and master,
// one cable, the automatic operator) and changes it:
//
//     name        short-name             what reports call the run
//     description the rest of the line
//     seed        7                      seed of every random fault
//     bound       120s                   a run still going then has hung
//     reaction    800ms                  the automatic operator's pace
//     station     slave machine=1 switches=0x2A
//     station     extra program=none switches=7   a bare card at address 7
//     station     master absent          no master on the bench at all
//     station     master power=off       its card is on the network, switched off
//     fault       slave:buffer.stuck_bit:address=0x123,bit=3,value=1
//     fault       cable:...              (no prefix: the slave)
//     cable       absent                 no serial cable between the two
//     operator    automatic | scripted | interactive | none
//     at 2s up all                       operator steps (see operators.h);
//     after "turn down" 500ms down 1     any step makes the operator scripted
//     never
//
// Station settings: program=slave_station|master_station|none (none: a card
// with no program, which answers polls only), machine=N (the machine-type
// byte), switches=N (the switches set down, bit k-1 for switch k: the card's
// address), power=on|off. Numbers are decimal or 0x hex. A station's name is
// a word of letters, digits, - and _, so that --fault NAME:FAULT reaches it.
#include <string>
#include <string_view>
#include <vector>

#include "faults/fault_value.h"
#include "testbench/scenario/scenario.h"

struct scenario_info {
    std::string_view name;
    std::string_view description;
};

// Every built-in scenario, "default" first.
std::vector<scenario_info> builtin_scenarios();

// The built-in scenario of that name; false if there is none.
bool find_builtin_scenario(std::string_view name, scenario& out);

struct scenario_parse {
    scenario result;
    std::string error; // "line 4: unknown station setting \"speed=3\"", or empty
};

// Reads a scenario file; name is used when the file gives none.
scenario_parse parse_scenario_file(std::string_view text, std::string_view name);

// Reads a fault given as [STATION:]SPEC (station slave, master, cable or any
// other station of the scenario; no prefix: slave) into its placement.
// Returns an error text, empty when out holds it.
std::string read_fault_option(const scenario& s, std::string_view option, fault_placement& out);

// A fault made in code (the catalog's, the random campaign's) placed on a
// station or the cable: as if --fault WHERE:TEXT had given it.
fault_placement placed_fault(std::string_view where, const fault_draft& fault);

// Puts the fault on its station or the cable. Refuses it, with the reason,
// when its station is not in the scenario, when the cable is given a fault
// that is not a link fault, and when its slot (backplane.h: BP_MAX_FAULTS
// of a station's own, as many for the cable) would not hold it.
std::string place_fault(scenario& s, fault_placement p);

// read_fault_option, then place_fault.
std::string add_fault(scenario& s, std::string_view option);

// What station index's slot carries of its own faults (its link faults
// aside), and what every slot at the cable carries: the cable's faults, then
// each station's link faults, in the stations' order.
std::vector<fault_value> station_slot_faults(const scenario& s, std::size_t index);
std::vector<fault_value> cable_slot_faults(const scenario& s);
