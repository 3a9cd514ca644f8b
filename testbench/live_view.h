#pragma once
// The live view on a terminal (ncursesw): both consoles drawn from their
// terminal models, side by side when the terminal is wide enough for two
// 80-column screens, otherwise one at a time (Tab switches); under them the
// slave card's switch panel, a status line with the virtual time, the pace
// achieved and the pace set, the check running and the last text on the
// coordination link, and the key hints. Where things go at each terminal
// size is live_view_layout.h's: a standard 80x24 terminal folds away the
// console rows the programs leave blank; below the smallest size a notice
// says what size the view needs.
//
// Keys (live_view_keys.h): 1-6 move a switch (for the interactive operator),
// + and - run faster and slower, m as fast as possible, Tab the other screen,
// q quits.
//
// The view draws at most about 30 times a wall second, so an unpaced run is
// never slowed by it; at a slow pace it draws between the session's ticks
// too, from the record it was last given (which the session keeps until the
// run is finished), so that the screens and the clock move. When the run is
// over, the final view stays until q, Enter or Esc (unless the view was
// opened not to wait, or the user quit); other keys do nothing there. It
// restores the terminal, dropping the keys typed for it, when the run ends,
// when it is closed or destroyed, on Ctrl-C and SIGTERM (which become a
// quit), and at exit. A terminal that cannot move the cursor gets no view
// (terminal_type.h).
#include <chrono>
#include <memory>
#include <string>

#include "testbench/link_text_watch.h"
#include "testbench/live_view_layout.h"
#include "testbench/session/session_observer.h"

class live_view final : public session_observer {
public:
    // Takes over the terminal; nullptr (and why, in error) when it cannot
    // (not a terminal, no terminal description, one that cannot move the cursor). speed: the pace the run
    // starts at (0 = as fast as possible). switch_keys: keys 1-6 move the
    // switches (the interactive operator's hands); the session carries each
    // move_switch command to the card a lookahead later. wait_at_end: the
    // final view stays until q, Enter or Esc.
    static std::unique_ptr<live_view> open(double speed, bool switch_keys, bool wait_at_end, std::string& error);
    ~live_view() override;
    live_view(const live_view&) = delete;
    live_view& operator=(const live_view&) = delete;

    void progress(const run_record& record, sim::vtime now, std::uint8_t switches_down) override;
    std::vector<view_command> poll_commands() override;
    void finished(const run_record& record) override;

    // Gives the terminal back; idempotent.
    void close();

private:
    using wall_clock = std::chrono::steady_clock;

    live_view(double speed, bool switch_keys, bool wait_at_end);
    void draw(const run_record& record, sim::vtime now, std::uint8_t switches_down, bool ended);
    void handle_resize();
    void set_pace(double pace);
    // The virtual time to show: the last tick's, moved on by the pace until the next tick is due.
    sim::vtime shown_now(wall_clock::time_point wall) const;
    double seconds(wall_clock::time_point t) const { return std::chrono::duration<double>(t - opened).count(); }
    void wait_to_leave(const run_record& record);

    double speed;
    bool switch_keys;
    bool wait_at_end;
    bool open_now = false;
    int shown_station = 0;      // one screen: the console shown; side by side: the one on the right
    std::uint8_t last_switches = 0;
    std::uint8_t wanted_switches = 0; // where the user's presses put them
    bool switches_known = false;
    std::string last_move;       // "3 down at 12.400 s"
    link_text_watch link;        // the last text seen on the coordination link
    const run_record* current = nullptr; // the session's record, until finished
    sim::vtime last_now = 0;             // at the last tick
    wall_clock::time_point opened = wall_clock::now();
    wall_clock::time_point last_draw{};
    wall_clock::time_point last_key_poll{};
    wall_clock::time_point pace_wall = wall_clock::now(); // when the pace was last set
    sim::vtime pace_from = 0;                             // and the virtual time then
    pace_meter meter;
    bool force_draw = true;
};
