#pragma once
// How far a station may run, and what it promises the others: the rule, as
// one pure function of a snapshot, with no backplane, scheduler or host in it.
//
// What a participant p sends arrives at another no sooner than its reach:
//   max(clock_p + lookahead_p, promise_p)
// (towards the bench a station's lookahead and promise count as 0, so its
// reach is its clock; the bench makes no promise). A station may run events
// strictly before its horizon, the least reach of every other participant
// that runs.
//
// A station promises, along with its clock, that nothing it sends from then
// on arrives at another station before
//   min(soonest, horizon + timing::ARRIVAL_REACTION) + lookahead
// and never less than it promised before, where soonest is how soon it could
// make anything leave by itself (its earliest pending event, or its host
// making its card send: the doorbell bytes still to come and the firmware's
// command time; a host that waits acts no sooner than the instant it waits
// for), and what may arrive at the horizon leaves no sooner than the
// firmware's turnaround after it (backplane_station.h says why each holds).
//
// Stations that stand still together (the stations of one station_host, all
// waiting) decide together: each one's horizon rests on the others' promises,
// which rest on its own. Raised on one another round by round until none
// rises, at most GATE_ROUNDS rounds (each lets a promise rise by a reaction
// and a frame at most), they let the next station run as far as they allow.
// A station alone is the same rule over a set of one.
#include <algorithm>
#include <cstddef>

#include "sim/clock.h"
#include "sim/timing.h"

// Adds without passing VT_NEVER.
inline sim::vtime vt_add(sim::vtime a, sim::vtime b) {
    sim::vtime sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? sim::VT_NEVER : sum; // an add and a move, no branch
}

// Another participant as its reader sees it.
struct gate_peer {
    sim::vtime clock;
    sim::vtime lookahead; // 0 towards the bench
    sim::vtime promise;   // 0 for the bench, and towards it
};

inline sim::vtime gate_reach(const gate_peer& p) { return std::max(vt_add(p.clock, p.lookahead), p.promise); }

// What a station may promise with `soonest` and `horizon` (before the floor of its last promise).
inline sim::vtime station_promise(sim::vtime soonest, sim::vtime horizon, sim::vtime lookahead) {
    return vt_add(std::min(soonest, vt_add(horizon, sim::timing::ARRIVAL_REACTION)), lookahead);
}

// The same, never below what it promised before: the verdict for a station
// alone, whose horizon is what the participants outside give it.
inline sim::vtime gate_promise(sim::vtime soonest, sim::vtime horizon, sim::vtime lookahead, sim::vtime promised) {
    return std::max(station_promise(soonest, horizon, lookahead), promised);
}

// One station the rule decides for, as it stands.
struct gate_standing {
    sim::vtime clock;     // published
    sim::vtime lookahead;
    sim::vtime promise;   // published
    sim::vtime soonest;   // how soon it could make anything leave by itself
    sim::vtime outside;   // the least reach of the participants outside the set
};

struct gate_verdict {
    sim::vtime horizon; // it may run events strictly before this
    sim::vtime promise; // at least the one it published
};

inline constexpr int GATE_ROUNDS = 8;
inline constexpr std::size_t GATE_MAX_STATIONS = 15; // as many as a backplane holds

// The rounds of gate_decide for n stations (2 or more), from their standings.
inline void gate_rounds(const gate_standing* s, std::size_t n, gate_verdict* v) {
    // Each station's reach as its promise stands, kept as the promises rise.
    sim::vtime reach[GATE_MAX_STATIONS];
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = {s[i].outside, s[i].promise};
        reach[i] = gate_reach({s[i].clock, s[i].lookahead, s[i].promise});
    }
    for (int round = 0; round < GATE_ROUNDS; ++round) {
        bool raised = false;
        for (std::size_t i = 0; i < n; ++i) {
            sim::vtime h = s[i].outside;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i)
                    h = std::min(h, reach[j]);
            v[i].horizon = h;
            const sim::vtime p = station_promise(s[i].soonest, h, s[i].lookahead);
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

// The rounds for the usual host, two stations, each one's figures in registers.
inline void gate_rounds_two(const gate_standing* s, gate_verdict* v) {
    sim::vtime promise0 = s[0].promise;
    sim::vtime promise1 = s[1].promise;
    sim::vtime reach0 = gate_reach({s[0].clock, s[0].lookahead, promise0});
    sim::vtime reach1 = gate_reach({s[1].clock, s[1].lookahead, promise1});
    sim::vtime h0 = s[0].outside;
    sim::vtime h1 = s[1].outside;
    for (int round = 0; round < GATE_ROUNDS; ++round) {
        bool raised = false;
        h0 = std::min(s[0].outside, reach1);
        const sim::vtime p0 = station_promise(s[0].soonest, h0, s[0].lookahead);
        if (p0 > promise0) {
            promise0 = p0;
            reach0 = std::max(reach0, p0);
            raised = true;
        }
        h1 = std::min(s[1].outside, reach0);
        const sim::vtime p1 = station_promise(s[1].soonest, h1, s[1].lookahead);
        if (p1 > promise1) {
            promise1 = p1;
            reach1 = std::max(reach1, p1);
            raised = true;
        }
        if (!raised)
            break;
    }
    v[0] = {h0, promise0};
    v[1] = {h1, promise1};
}

// The verdict for each of n stations that decide together (1 to GATE_MAX_STATIONS).
inline void gate_decide(const gate_standing* s, std::size_t n, gate_verdict* v) {
    if (n == 1) { // alone: no peer to raise, one round
        v[0] = {s[0].outside, gate_promise(s[0].soonest, s[0].outside, s[0].lookahead, s[0].promise)};
        return;
    }
    if (n == 2) { // the usual host
        gate_rounds_two(s, v);
        return;
    }
    gate_rounds(s, n, v);
}
