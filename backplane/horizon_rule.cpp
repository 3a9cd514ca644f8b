#include "backplane/horizon_rule.h"

using namespace sim;

void gate_decide(const gate_standing* s, std::size_t n, gate_verdict* v) {
    // Each station's reach as its promise stands, kept as the promises rise.
    vtime reach[GATE_MAX_STATIONS];
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = {s[i].outside, s[i].promise};
        reach[i] = gate_reach({s[i].clock, s[i].lookahead, s[i].promise});
    }
    for (int round = 0; round < GATE_ROUNDS; ++round) {
        bool raised = false;
        for (std::size_t i = 0; i < n; ++i) {
            vtime h = s[i].outside;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i)
                    h = std::min(h, reach[j]);
            v[i].horizon = h;
            const vtime p = station_promise(s[i].soonest, h, s[i].lookahead);
            if (p > v[i].promise) {
                v[i].promise = p;
                reach[i] = std::max(reach[i], p);
                raised = true;
            }
        }
        // The horizons as the last round left them hold (a round that raised
        // nothing leaves them as they were).
        if (!raised)
            break;
    }
}
