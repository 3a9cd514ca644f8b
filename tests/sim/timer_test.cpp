// Named timers on the scheduler: a timer fires once at its instant, in the
// place among that instant's events it was armed in; arming again moves it,
// cancelling stops it, and a timer saved and restored fires where it would have.
#include <string>

#include <gtest/gtest.h>

#include "sim/clock.h"

using namespace sim;

namespace {

TEST(timer, fires_once_in_the_order_it_was_armed_among_the_events_of_its_instant) {
    scheduler s;
    timer t;
    std::string order;
    s.at(10 * VT_US, [&] { order += "a"; });
    s.arm(t, 10 * VT_US, [&] { order += "t"; });
    s.at(10 * VT_US, [&] { order += "b"; });
    EXPECT_TRUE(t.armed());
    s.advance(10 * VT_US - 1);
    EXPECT_EQ(order, "");
    s.advance(1);
    EXPECT_EQ(order, "atb");
    EXPECT_FALSE(t.armed());
    s.advance(VT_MS);
    EXPECT_EQ(order, "atb");
}

TEST(timer, arming_again_moves_it_and_cancel_stops_it) {
    scheduler s;
    timer t;
    int fired = 0;
    vtime when = 0;
    s.arm(t, 10 * VT_US, [&] { ++fired; when = s.now(); });
    s.arm(t, 30 * VT_US, [&] { ++fired; when = s.now(); });
    s.advance(20 * VT_US);
    EXPECT_EQ(fired, 0) << "the first arming was moved";
    s.advance(10 * VT_US);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(when, 30 * VT_US);

    s.arm(t, 40 * VT_US, [&] { ++fired; });
    s.cancel(t);
    EXPECT_FALSE(t.armed());
    s.advance(VT_MS);
    EXPECT_EQ(fired, 1);
}

TEST(timer, a_handler_may_arm_its_own_timer_again) {
    scheduler s;
    timer t;
    int fired = 0;
    std::function<void()> tick = [&] {
        if (++fired < 3)
            s.arm(t, s.now() + 5 * VT_US, tick);
    };
    s.arm(t, 5 * VT_US, tick);
    s.advance(VT_MS);
    EXPECT_EQ(fired, 3);
}

TEST(timer, restored_from_a_saved_state_it_fires_at_its_instant_and_place) {
    // A device saved with its timer armed, and a fresh one loaded from that state.
    timer saved;
    {
        scheduler s;
        s.arm(saved, 25 * VT_US, [] {});
    }
    scheduler fresh;
    timer loaded = saved;
    std::string order;
    fresh.restore(loaded, [&] { order += "t"; });
    fresh.at(25 * VT_US, [&] { order += "a"; }); // armed after the timer's place
    fresh.advance(25 * VT_US);
    EXPECT_EQ(order, "ta");

    timer idle;
    fresh.restore(idle, [&] { order += "x"; });
    fresh.advance(VT_MS);
    EXPECT_EQ(order, "ta") << "restoring a timer that was not armed arms nothing";
}

} // namespace
