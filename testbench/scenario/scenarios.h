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

// Adds a fault given as [STATION:]SPEC (station slave, master, cable or any
// other station of the scenario; no prefix: slave). Returns an error text,
// empty when the fault was added.
std::string add_fault(scenario& s, std::string_view option);

// The fault's text form checked against the catalog: "" when good.
std::string check_fault_text(std::string_view spec);
