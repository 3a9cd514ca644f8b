#pragma once
// The live view on a terminal (ncursesw): both consoles drawn from their
// terminal models, side by side when the terminal is wide enough for two
// 80-column screens, otherwise one at a time (Tab switches); the slave card's
// switch panel; a status line with the virtual time, the pace, the check
// running and the last text on the coordination link.
//
// Keys: 1-6 move a switch (for the interactive operator), + and - run faster
// and slower, m as fast as possible, Tab the other screen, q quits.
//
// The view draws at most about 30 times a wall second, so an unpaced run is
// never slowed by it. It restores the terminal when the run ends, when it is
// closed or destroyed, on Ctrl-C and SIGTERM (which become a quit), and at exit.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "testbench/session/session_observer.h"

class live_view final : public session_observer {
public:
    // Takes over the terminal; nullptr (and why, in error) when it cannot
    // (no terminal description, not a terminal). speed: the pace the run
    // starts at (0 = as fast as possible). switch_keys: keys 1-6 move the
    // switches (the interactive operator's hands); the session carries each
    // move_switch command to the card a lookahead later.
    static std::unique_ptr<live_view> open(double speed, bool switch_keys, std::string& error);
    ~live_view() override;
    live_view(const live_view&) = delete;
    live_view& operator=(const live_view&) = delete;

    void progress(const run_record& record, sim::vtime now, std::uint8_t switches_down) override;
    std::vector<view_command> poll_commands() override;
    void finished(const run_record& record) override;

    // Gives the terminal back; idempotent.
    void close();

private:
    live_view(double speed, bool switch_keys);
    void draw(const run_record& record, sim::vtime now, std::uint8_t switches_down);
    void handle_resize();
    void scan_link(const run_record& record);

    double speed;
    bool switch_keys;
    bool open_now = false;
    int shown_station = 0; // in one-at-a-time mode
    std::uint8_t last_switches = 0;
    std::uint8_t wanted_switches = 0; // where the user's presses put them
    bool switches_known = false;
    std::string last_move;       // "switch 3 down at 12.400 s"
    std::string link_text;       // the last text seen on the coordination link
    std::map<std::string, std::string> link_partial; // per station: the text it is sending
    std::size_t trace_scanned = 0;
    std::chrono::steady_clock::time_point last_draw{};
    std::chrono::steady_clock::time_point last_key_poll{};
    bool force_draw = true;
    std::vector<view_command> keys_pending;
};
