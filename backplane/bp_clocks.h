#pragma once
// The backplane's clocks (backplane.h says what they promise): publishing
// this participant's clock and promise, reading and checking the others',
// the horizon they give, and sleeping on and waking through the wake words.
#include <atomic>
#include <cstdint>
#include <functional>

#include "backplane/bp_breaches.h"
#include "backplane/bp_parts.h"
#include "backplane/horizon_rule.h"
#include "sim/clock.h"


// A futex word of any part: a bounded sleep while it holds `seen`, and a wake
// of every sleeper on it.
void bp_futex_wait(const std::atomic<std::uint32_t>& word, std::uint32_t seen);
void bp_futex_wake(std::atomic<std::uint32_t>& word);

class bp_clocks {
public:
    bp_clocks(const bp_parts& of, bp_breaches& found) : parts(of), breaches(found), me(of.self()) {}

    // The lines to watch, once the parts are in place and whenever a station is switched off.
    void wire();

    // The hot path: one release store, and a load of each other
    // participant's sleep note.
    void publish(sim::vtime t) {
        own_clock->store(t, std::memory_order_release);
        for (std::uint32_t i = 0; i < watched; ++i) {
            const std::uint32_t note = sleep_notes[i]->load(std::memory_order_relaxed);
            if (note != 0) [[unlikely]] {
                // A sleep already judged needs no wake while this clock and promise stay short of it.
                if (note == note_judged[i] && t <= quiet_clock[i] && own_promise_value <= quiet_promise[i])
                    continue;
                wake_sleepers(t);
                return;
            }
        }
    }
    void publish(sim::vtime t, sim::vtime promise) {
        own_promise_value = promise;
        own_promise->store(promise, std::memory_order_release);
        publish(t);
    }
    void raise_promise(sim::vtime p) {
        if (p > own_promise_value) {
            own_promise_value = p;
            own_promise->store(p, std::memory_order_release);
        }
    }
    void publish_final(sim::vtime t);

    sim::vtime seen_promise(std::uint32_t p) const {
        return p == own() ? own_promise_value : p > parts.stations() ? sim::VT_NEVER : promise_seen[p];
    }
    sim::vtime published_clock() const { return own_clock->load(std::memory_order_relaxed); }
    sim::vtime clock(std::uint32_t p);
    sim::vtime seen_clock(std::uint32_t p) const {
        if (p == own())
            return own_clock->load(std::memory_order_relaxed);
        return p > parts.stations() ? sim::VT_NEVER : clock_seen[p];
    }
    // Participant q as this one sees it (checked): its clock, and its
    // lookahead and promise as they count towards this participant.
    gate_peer peer(std::uint32_t q) {
        const sim::vtime c = clock(q);
        if (own() == BENCH)
            return {c, 0, 0};
        if (q == BENCH)
            return {c, parts.lookahead(q), 0};
        return {c, parts.lookahead(q), promise(q)};
    }
    // The stations whose clocks and promises this participant takes from
    // elsewhere (the others of its station_host), marked by participant.
    void share_process(const bool* hosted);
    // The least reach of the participants outside this process. A handover
    // in a station_host reads it for each station, mostly with nothing
    // moved outside: while every clock and promise it rests on reads as it
    // last did, it is what it was (and holds by whom it was).
    sim::vtime horizon() {
        if (horizon_known) {
            std::uint32_t i = 0;
            while (i < outside_count && outside_clock[i]->load(std::memory_order_acquire) == clock_seen[outside[i]] &&
                   (outside_promise[i] == nullptr ||
                    outside_promise[i]->load(std::memory_order_acquire) == promise_seen[outside[i]]))
                ++i;
            if (i == outside_count)
                return last_horizon;
        }
        return read_horizon();
    }
    sim::vtime wait_past(sim::vtime t, const std::function<bool()>& drain);
    bool asleep(std::uint32_t p) const;

    void stop();
    bool stopped() const;

private:
    static constexpr std::uint32_t NOBODY = ~std::uint32_t{0};
    std::uint32_t own() const { return me; }
    sim::vtime promise(std::uint32_t p); // read and checked
    sim::vtime read_horizon();
    void wake_sleepers(sim::vtime t);

    const bp_parts& parts;
    bp_breaches& breaches;
    const std::uint32_t me; // the participant this is
    bool stop_sent = false;

    std::atomic<sim::vtime>* own_clock = nullptr;
    std::atomic<sim::vtime>* own_promise = nullptr;
    sim::vtime own_promise_value = 0;
    std::atomic<std::uint32_t>* sleep_notes[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t sleepers_of[BACKPLANE_MAX_PARTICIPANTS] = {}; // the participant of each sleep note
    std::uint32_t watched = 0;
    std::uint32_t wake_count = 0; // this participant's wake word, as it last wrote it
    // Each sleep of a watched participant, as wake_sleepers last judged it:
    // its note (a new one for every sleep), and how far this clock and this
    // promise may go before it needs a wake.
    std::uint32_t note_judged[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime quiet_clock[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime quiet_promise[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t sleep_count = 0; // this participant's sleeps, which number its notes

    sim::vtime clock_seen[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime promise_seen[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t limiter = NOBODY; // the participant the last horizon was held by
    bool in_process[BACKPLANE_MAX_PARTICIPANTS] = {};
    // The participants horizon() reads: every other one that runs, outside this process.
    std::uint32_t outside[BACKPLANE_MAX_PARTICIPANTS] = {};
    std::uint32_t outside_count = 0;
    // Their clock and promise words (no promise where it does not count
    // towards this participant), and the horizon they gave when last read.
    const std::atomic<sim::vtime>* outside_clock[BACKPLANE_MAX_PARTICIPANTS] = {};
    const std::atomic<sim::vtime>* outside_promise[BACKPLANE_MAX_PARTICIPANTS] = {};
    sim::vtime last_horizon = 0;
    bool horizon_known = false;
};
