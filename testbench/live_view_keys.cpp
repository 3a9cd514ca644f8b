/*
 * Maps one key code to an action from the run's phase and the switch setting alone; it keeps no
 * state, and the caller carries out the result.
 */
#include "testbench/live_view_keys.h"

key_meaning meaning_of_key(int key, view_phase phase, bool switch_keys) {
    if (key == VIEW_KEY_TAB)
        return {key_action::next_screen};
    // Settled before the switch below, so that q yields leave rather than quit.
    if (phase == view_phase::ended) {
        if (key == 'q' || key == 'Q' || key == VIEW_KEY_ENTER || key == '\r' || key == VIEW_KEY_ESCAPE)
            return {key_action::leave};
        return {};
    }
    switch (key) {
    case 'q':
    case 'Q':
        return {key_action::quit};
    case '+':
    case '=':
        return {key_action::faster};
    case '-':
    case '_':
        return {key_action::slower};
    case 'm':
    case 'M':
        return {key_action::fastest};
    default:
        break;
    }
    if (switch_keys && key >= '1' && key <= '6') // the card's six switches
        return {key_action::move_switch, key - '0'};
    return {};
}
