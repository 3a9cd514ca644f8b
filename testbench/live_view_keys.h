#pragma once
// What a key does at the live view, from where the view stands and the key
// alone, without a terminal: live_view.cpp reads the keyboard and acts.
//
// While the run goes on: 1-6 move a switch (for the interactive operator
// only), + and - run faster and slower (= and _ too, the same keys without
// Shift), m as fast as possible, Tab the next screen, q quits.
//
// Once the run is over and the final view waits: q, Enter or Esc leave it,
// Tab still shows the next screen, and every other key does nothing, so
// that a + or a digit pressed a moment after the end neither leaves the view
// nor lands in the shell behind it.
#include <cstdint>

inline constexpr int VIEW_KEY_TAB = '\t';
inline constexpr int VIEW_KEY_ENTER = '\n'; // the terminal's Return ('\r') and its keypad Enter are read as this
inline constexpr int VIEW_KEY_ESCAPE = 0x1B;

enum class view_phase : std::uint8_t {
    running, // the run goes on
    ended,   // the run is over and the final view waits
};

enum class key_action : std::uint8_t {
    none,        // the key means nothing here
    quit,        // stop the run
    faster,      // double the pace
    slower,      // halve it
    fastest,     // as fast as possible
    next_screen, // Tab
    move_switch, // turn switch `number` the other way
    leave,       // leave the final view
};

struct key_meaning {
    key_action action = key_action::none;
    int number = 0; // move_switch: the switch, 1 to 6
};

// switch_keys: keys 1-6 move the switches (the interactive operator's hands).
key_meaning meaning_of_key(int key, view_phase phase, bool switch_keys);
