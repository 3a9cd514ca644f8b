#pragma once
// A scenario: the machines on the bench, how they are wired, what is broken,
// and who plays the operator. The catalog, the scenario files and the
// command line all produce one of these; the session runs it.
#include <cstdint>
#include <string>
#include <vector>

#include "faults/fault_value.h"
#include "sim/clock.h"
#include "testbench/scenario/operator_steps.h"

// One fault placed on the bench: typed from the moment it was read at its
// edge (--fault, a scenario file, the campaign's catalog or random draws),
// with the texts the reports tell it by.
struct fault_placement {
    std::string where;     // the station it was given for ("slave", "master", ...), or "cable"
    fault_value fault;
    std::string given;     // as given, with its station: "master:network.lose_frame:kind=poll"
    std::string text;      // its fault as given, after the station: "network.lose_frame:kind=poll"
    std::string canonical; // fault_text(fault): "network.lose_frame:kind=poll,index=0,probability=1,direction=out"
    // Link faults go to the cable whichever station they were given for.
    bool on_cable() const { return where == "cable" || fault_on_cable(fault); }
    bool operator==(const fault_placement&) const = default;
};

struct station_config {
    std::string name;            // "slave", "master", "extra", ...
    std::string program;         // "slave_station", "master_station", or "" for a card with no program (answers polls only)
    std::uint8_t machine_type = 0;
    std::uint8_t switches_down = 0; // bit k-1 set: switch k down (off); the address is this mask
    bool powered = true;            // false: on the network but switched off
    std::vector<fault_placement> faults; // given for this station, its link faults among them (they go to the cable)
};

struct cable_config {
    bool present = true;
    std::vector<fault_placement> faults; // given for the cable: link faults only
};

struct operator_config {
    enum class kind : std::uint8_t { automatic, scripted, interactive, none } mode = kind::automatic;
    sim::vtime reaction = 600 * sim::VT_MS; // a person's pace between seeing and moving, and between moves
    operator_steps script;
};

struct scenario {
    std::string name = "default";
    std::string description;
    std::vector<station_config> stations; // [0] the slave, [1] the master, then any others
    cable_config cable;
    operator_config op;
    sim::vtime virtual_bound = 300 * sim::VT_S; // a run still going at this virtual time has hung
    std::uint64_t seed = 1;
};

// Two healthy machines on one network and one cable, the automatic operator.
scenario default_scenario();
