#pragma once
// The session's window onto a run while it goes: the live view and progress
// output implement it. Calls come from the session's loop, in virtual-time order.
#include <cstdint>
#include <vector>

#include "sim/clock.h"
#include "testbench/reports/run_record.h"

// A move of one of the slave card's switches (1..6), up (on, reads 0) or down.
struct switch_move {
    int number;
    bool down;
};

// What the user asked for at the live view.
struct view_command {
    enum class kind : std::uint8_t { none, quit, move_switch, set_speed } what = kind::none;
    switch_move move{};   // move_switch
    double speed = 1.0;   // set_speed: virtual seconds per wall second; 0 = as fast as possible
};

class session_observer {
public:
    virtual ~session_observer() = default;
    // The record as it stands at virtual time now; called often (every few ms of virtual time).
    virtual void progress(const run_record& record, sim::vtime now, std::uint8_t switches_down) = 0; // bit k-1 set: switch k down
    // Polled by the session between steps; keys become commands.
    virtual std::vector<view_command> poll_commands() { return {}; }
    virtual void finished(const run_record& record) = 0;
};
