/*
 * Finds the end of a halted run by walking the sorted times of later activity until a gap exceeds
 * the quiet time.
 */
#include "testbench/session/settle_watch.h"

#include <algorithm>

void settle_watch::halted(sim::vtime at) {
    if (has_halted)
        return;
    has_halted = true;
    halt = at;
    std::vector<sim::vtime> kept;
    for (sim::vtime t : after_halt)
        if (t > halt)
            kept.push_back(t);
    after_halt.swap(kept);
}

void settle_watch::activity(sim::vtime at) {
    if (has_halted && at <= halt)
        return;
    after_halt.push_back(at);
}

sim::vtime settle_watch::end() const {
    const sim::vtime bound = halt + SETTLE_BOUND;
    std::vector<sim::vtime> heard = after_halt;
    std::sort(heard.begin(), heard.end());
    sim::vtime last = halt;
    for (sim::vtime t : heard) {
        // With 1 s of quiet, activity 0.4 s and 1.6 s after the halt ends the run at 1.4 s.
        if (t > last + SETTLE_QUIET)
            break;
        last = std::max(last, t);
    }
    return std::min(last + SETTLE_QUIET, bound);
}
