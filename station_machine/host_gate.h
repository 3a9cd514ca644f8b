#pragma once
// The gate of the stations that share one station_host (station_host.h):
// they take turns on its thread, so a station short of its horizon hands the
// thread back to the host, and the host gives it to a station that can go.
// Standing still together, they decide together by the rule of
// backplane/horizon_rule.h: each one's horizon rests on the others' promises
// and its own on theirs. Only when none can go does the process wait on the
// backplane, for whoever outside it holds one of them back.
//
// The stations of one process trust one another as they trust themselves:
// what they need of each other (clocks, promises, how much each has put on
// its ring to another) they take from each other's objects, not through the
// backplane; what comes from outside the process is read and checked as ever.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "backplane/station_gate.h"

class host_gate;

// One station of the host.
class hosted_gate final : public station_gate {
public:
    hosted_gate(backplane_station& port, host_gate& host);

    // Its promise is worked out when it hands over: only then can another
    // station of its process read it. Its clock, after a primitive, only the
    // participants outside read: as a station alone does, it publishes once
    // its clock has moved a publishing step, and in full when it hands over.
    void published() override {
        if (sched.now() < publish_due)
            return;
        publish_due = vt_add(sched.now(), publish_step);
        end.publish_clock();
    }
    // The clock at which a primitive publishes next.
    sim::vtime publishes_at() const { return publish_due; }
    void wait_past(sim::scheduler& s, sim::vtime t) override;
    // It stops for good (halted, crashed or stopped): it holds nobody back.
    void finish() {
        finished = true;
        waiting = false;
        ++turns_ended;
    }

private:
    friend class host_gate;
    // As it stands, while it waits. How soon it could send by itself moves
    // only when it runs or something arrives (its queue grows): until then
    // the one worked out last holds.
    gate_standing standing_now(sim::vtime outside) {
        if (!soonest_known || sched.pending() != soonest_pending) {
            soonest = own_soonest();
            soonest_pending = sched.pending();
            soonest_known = true;
        }
        return {end.published(), lookahead, end.promised(), soonest, outside};
    }

    host_gate& host;
    const backplane* whole = nullptr; // the station's backplane
    bool started = false;  // the host has given it a turn
    bool finished = false;
    bool waiting = false;  // in wait_past, for a horizon beyond wanted
    sim::vtime wanted = 0;
    bool cleared = false;  // the host found its horizon beyond wanted and gave it the turn
    bool soonest_known = false; // since it last ran
    sim::vtime soonest = 0;
    std::size_t soonest_pending = 0; // its queue's length when soonest was worked out
    sim::vtime publish_due = 0; // the clock at which a primitive publishes again
    bool drained = false;             // settle has drained its rings from outside
    sim::vtime drained_outside = 0;   // the horizon outside as it stood then
    // The other stations of the host, and their numbers on the backplane.
    const hosted_gate* peers[GATE_MAX_STATIONS] = {};
    std::uint32_t peer_station[GATE_MAX_STATIONS] = {};
    std::size_t peer_count = 0;
    // What a station sends it sends in its turn: a peer whose turn has not
    // ended since this one found nothing new from it has sent nothing new.
    std::uint64_t turns_ended = 0;
    std::uint64_t peer_turns_clear[GATE_MAX_STATIONS] = {}; // its turns_ended + 1 when found so
};

class host_gate {
public:
    // to_host hands the thread back to the host's loop, from a station's turn.
    explicit host_gate(std::function<void()> to_host) : hand_back(std::move(to_host)) {}

    // A gate for each station, in the order of its turns; bp is the station's
    // backplane, which says who else runs.
    std::unique_ptr<hosted_gate> gate_for(backplane_station& port, const backplane& bp);
    // Once every station has its gate: each one's end is told the others.
    void all_joined();

    // The host's loop. The next station that may go, after the one that went
    // last (its index), or -1 when none may.
    int next();
    // None may go: waits on the backplane for whoever outside holds one back.
    // False when every station has ended.
    bool block();

private:
    friend class hosted_gate;
    bool may_go(hosted_gate& g);
    // Every station here stands still: their promises and horizons settled together.
    void settle();
    // What was sent to station g: by the participants outside, and by the
    // other stations here (each says itself what it has put on its ring).
    void take_arrivals(hosted_gate& g);
    // What the other stations here have sent to g.
    void take_from_peers(hosted_gate& g);
    // How soon what the other stations here send could arrive at g.
    sim::vtime peers_reach(const hosted_gate& g) const;

    std::function<void()> hand_back;
    std::vector<hosted_gate*> stations;
    std::size_t cursor = 0;
    bool settled = false; // settle has left every waiting station's horizon as the clocks stand
    // The stations that stand still, as settle found them, and the verdicts decided from them.
    hosted_gate* whose[GATE_MAX_STATIONS] = {};
    gate_standing standings[GATE_MAX_STATIONS] = {};
    gate_verdict verdicts[GATE_MAX_STATIONS] = {};
};
