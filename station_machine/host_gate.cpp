#include "station_machine/host_gate.h"

#include <algorithm>

using namespace sim;

static_assert(GATE_MAX_STATIONS >= BACKPLANE_MAX_STATIONS);

hosted_gate::hosted_gate(backplane_station& port, host_gate& h) : station_gate(port), host(h) {
    known_horizon = end.horizon_now();
}

void hosted_gate::wait_past(scheduler&, vtime t) {
    // The host looks at every waiting station and gives the turn to one
    // that can go: this one, once it can.
    waiting_for = t;
    ++turns_ended;
    end.publish_clock();
    waiting = true;
    wanted = t;
    do
        host.hand_back();
    while (!cleared);
    soonest_known = false; // it runs
    cleared = false;
    waiting = false;
    waiting_for = 0;
    end.waited(t, known_horizon);
}

std::unique_ptr<hosted_gate> host_gate::gate_for(backplane_station& port, const backplane& bp) {
    auto g = std::make_unique<hosted_gate>(port, *this);
    g->whole = &bp;
    stations.push_back(g.get());
    return g;
}

void host_gate::all_joined() {
    bool hosted[BACKPLANE_MAX_PARTICIPANTS] = {};
    for (const hosted_gate* g : stations)
        hosted[g->end.station()] = true;
    for (hosted_gate* g : stations) {
        g->end.share_process(hosted);
        // Its clock after a primitive is for the participants outside:
        // when no station runs outside, for the bench alone.
        bool station_outside = false;
        for (std::uint32_t p = 1; p <= g->whole->stations(); ++p)
            station_outside = station_outside || (!hosted[p] && !g->whole->is_off(p));
        if (!station_outside)
            g->only_the_bench_reads(g->whole->lookahead(BENCH));
        g->peer_count = 0;
        for (hosted_gate* p : stations)
            if (p != g) {
                g->peers[g->peer_count] = p;
                g->peer_station[g->peer_count] = p->end.station();
                ++g->peer_count;
            }
    }
}

vtime host_gate::peers_reach(const hosted_gate& g) const {
    vtime h = VT_NEVER;
    for (const hosted_gate* p : stations)
        if (p != &g)
            h = std::min(h, gate_reach({p->end.published(), p->end.lookahead(), p->end.promised()}));
    return h;
}

void host_gate::take_arrivals(hosted_gate& g) {
    g.end.drain();
    take_from_peers(g);
}

// Inline in settle, where every handover asks it for each station.
[[gnu::always_inline]] inline void host_gate::take_from_peers(hosted_gate& g) {
    const std::uint32_t me = g.end.station();
    for (std::size_t i = 0; i < g.peer_count; ++i) {
        const hosted_gate& p = *g.peers[i];
        if (g.peer_turns_clear[i] == p.turns_ended + 1)
            continue;
        if (p.end.sent(me) != g.end.taken(g.peer_station[i]))
            g.end.take_from(g.peer_station[i]);
        else
            g.peer_turns_clear[i] = p.turns_ended + 1;
    }
}

bool host_gate::may_go(hosted_gate& g) {
    if (g.finished)
        return false;
    if (!g.started)
        return true;
    if (g.waiting && !settled)
        g.known_horizon = std::min(g.end.horizon_now(), peers_reach(g));
    g.cleared = g.waiting && (g.known_horizon > g.wanted || g.end.wait_over());
    return g.cleared;
}

void host_gate::settle() {
    std::size_t n = 0;
    for (hosted_gate* g : stations) {
        if (!g->started)
            return; // a station not yet under way promises nothing more than it has published
        if (g->finished)
            continue;
        const vtime outside = g->end.horizon_now(); // the clocks first, then what was sent before them
        // While the participants outside give the horizon they gave at the
        // last drain, nothing new from them is due before it: whatever came
        // since arrives at or beyond that horizon, and what it makes the
        // station send leaves no sooner than the firmware's turnaround
        // after it, which its promise already counts with. It drains when
        // that horizon moves, and whenever none here can go (block).
        if (!g->drained || outside != g->drained_outside) {
            g->end.drain();
            g->drained = true;
            g->drained_outside = outside;
        }
        take_from_peers(*g);
        whose[n] = g;
        standings[n] = g->standing_now(outside);
        ++n;
    }
    // The station that handed over has always moved its clock: the verdicts
    // are decided afresh, and only a station whose promise they raise
    // publishes it.
    if (n != 0)
        gate_decide(standings, n, verdicts);
    for (std::size_t i = 0; i < n; ++i) {
        whose[i]->end.raise_promise(verdicts[i].promise);
        whose[i]->known_horizon = verdicts[i].horizon;
    }
    settled = true;
}

int host_gate::next() {
    settled = false;
    settle();
    const std::size_t n = stations.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (cursor + i) % n;
        hosted_gate& g = *stations[at];
        if (may_go(g)) {
            cursor = (at + 1) % n;
            g.started = true;
            return static_cast<int>(at);
        }
    }
    return -1;
}

bool host_gate::block() {
    hosted_gate* blocked = nullptr;
    for (hosted_gate* g : stations) {
        if (!g->waiting || g->finished)
            continue;
        const bool held_from_outside = g->end.horizon_now() <= g->wanted;
        if (blocked == nullptr || held_from_outside)
            blocked = g;
        if (held_from_outside)
            break;
    }
    if (blocked == nullptr)
        return false;
    blocked->known_horizon = blocked->end.block_past(blocked->wanted, [this, blocked] { take_arrivals(*blocked); });
    return true;
}
