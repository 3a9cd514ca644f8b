/*
 * Turns wall time into a virtual limit and keeps the bench's own clock, which changes only in
 * publish. After publishing, the session picks one of the two waits: on the terminals when the
 * pace holds it back, otherwise inside the backplane.
 */
#include "testbench/session/bench_sync.h"

#include <algorithm>

namespace {

// How long the bench stays inside the backplane before it looks around
// (observer, signals, stalls), in wall time.
constexpr auto LOOK_AROUND = std::chrono::milliseconds(20);

} // namespace

wall_pace::wall_pace(double s) : speed(s), wall(wall_clock::now()) {}

void wall_pace::set(double s, sim::vtime at) {
    wall = wall_clock::now();
    from = at;
    speed = s;
}

sim::vtime wall_pace::limit() const {
    if (speed <= 0)
        return sim::VT_NEVER;
    double elapsed = std::chrono::duration<double>(wall_clock::now() - wall).count();
    double v = static_cast<double>(from) + elapsed * speed * static_cast<double>(sim::VT_S);
    // A double too large for vtime has no defined conversion, so it counts as no limit.
    return v >= 1.8e19 ? sim::VT_NEVER : static_cast<sim::vtime>(v);
}

sim::vtime bench_sync::slowest_station(const bench_stations& stations) {
    sim::vtime m = sim::VT_NEVER;
    for (const auto& st : stations)
        m = std::min(m, bp.clock(st.number));
    return m;
}

void bench_sync::publish(sim::vtime t) {
    now = t;
    bp.publish(now);
}

void bench_sync::wait_for_stations(sim::vtime end_at, const std::function<bool()>& news) {
    using wall_clock = std::chrono::steady_clock;
    auto entered = wall_clock::now();
    // With now 5000 and ahead 1000 this waits past 5249, a quarter step to 5250. The max keeps the
    // - 1 from wrapping when ahead is below 4.
    sim::vtime want = vt_add(now, std::max<sim::vtime>(ahead / 4, 1) - 1);
    bp.wait_past(std::min(want, end_at), [&] { return news() || wall_clock::now() - entered > LOOK_AROUND; });
}

void bench_sync::wait_for_wall(bench_stations& stations) {
    for (auto& st : stations)
        if (st.started && st.terminal->wait_terminal(1))
            break;
}
