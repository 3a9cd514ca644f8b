// What each key does at the live view, while the run goes on and once the
// final view waits: there only q, Enter and Esc leave, and Tab still shows
// the other screen, so that a key pressed a moment after the end is not
// taken for a wish to leave.
#include <ostream>

#include <gtest/gtest.h>

#include "testbench/live_view_keys.h"
#include "tests/support/case_name.h"

namespace {

struct key_case {
    const char* name;
    int key;
    view_phase phase;
    bool switch_keys;
    key_action action;
    int number = 0;
};

void PrintTo(const key_case& c, std::ostream* os) { *os << c.name; }

class view_key : public testing::TestWithParam<key_case> {};

TEST_P(view_key, means_what_the_hints_say) {
    const key_case& c = GetParam();
    const key_meaning m = meaning_of_key(c.key, c.phase, c.switch_keys);
    EXPECT_EQ(static_cast<int>(m.action), static_cast<int>(c.action))
        << "key " << c.key << (c.phase == view_phase::ended ? " in the final view" : " during the run");
    EXPECT_EQ(m.number, c.number);
}

constexpr view_phase RUN = view_phase::running;
constexpr view_phase END = view_phase::ended;

const key_case KEYS[] = {
    // During the run.
    {"run_q_quits", 'q', RUN, false, key_action::quit},
    {"run_shift_q_quits", 'Q', RUN, false, key_action::quit},
    {"run_plus_is_faster", '+', RUN, false, key_action::faster},
    {"run_equals_is_faster", '=', RUN, false, key_action::faster},
    {"run_minus_is_slower", '-', RUN, false, key_action::slower},
    {"run_underscore_is_slower", '_', RUN, false, key_action::slower},
    {"run_m_is_fastest", 'm', RUN, false, key_action::fastest},
    {"run_tab_shows_the_next_screen", VIEW_KEY_TAB, RUN, false, key_action::next_screen},
    {"run_digit_moves_a_switch_by_hand", '3', RUN, true, key_action::move_switch, 3},
    {"run_six_is_the_last_switch", '6', RUN, true, key_action::move_switch, 6},
    {"run_seven_is_no_switch", '7', RUN, true, key_action::none},
    {"run_digit_without_the_hands", '3', RUN, false, key_action::none},
    {"run_enter_does_nothing", VIEW_KEY_ENTER, RUN, false, key_action::none},
    {"run_esc_does_nothing", VIEW_KEY_ESCAPE, RUN, false, key_action::none},
    // In the final view.
    {"end_q_leaves", 'q', END, false, key_action::leave},
    {"end_shift_q_leaves", 'Q', END, false, key_action::leave},
    {"end_enter_leaves", VIEW_KEY_ENTER, END, false, key_action::leave},
    {"end_return_leaves", '\r', END, false, key_action::leave},
    {"end_esc_leaves", VIEW_KEY_ESCAPE, END, false, key_action::leave},
    {"end_tab_still_shows_the_next_screen", VIEW_KEY_TAB, END, false, key_action::next_screen},
    {"end_plus_pressed_late", '+', END, false, key_action::none},
    {"end_minus_pressed_late", '-', END, false, key_action::none},
    {"end_m_pressed_late", 'm', END, false, key_action::none},
    {"end_digit_pressed_late", '3', END, true, key_action::none},
    {"end_space", ' ', END, false, key_action::none},
};

INSTANTIATE_TEST_SUITE_P(live_view, view_key, testing::ValuesIn(KEYS), case_name{});

} // namespace
