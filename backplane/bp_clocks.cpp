#include "backplane/bp_clocks.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace sim;

namespace {

// How a station waits for the others: a few pauses (the other station is
// likely running on another core and about to publish), then yields of the
// processor (on a machine with fewer cores than busy processes the one it
// waits for needs this core), then sleep. A station that only spun would
// take the processor from the very station it waits for. The bench never
// spins: the stations need the cores, and its own lookahead is long.
constexpr int STATION_PAUSES = 100;
constexpr int STATION_TRIES_BEFORE_SLEEP = 2000;
// On one core a pause only delays the station waited for (it cannot run
// meanwhile): yield at once, which hands it the core, and sleep sooner.
constexpr int ONE_CORE_PAUSES = 0;
constexpr int ONE_CORE_TRIES = 200;
// When the bench says every core is busy, the station waited for is as
// likely off the processor as on it, and each yield is a pass through the
// scheduler that all the cores' run queues pay for: sleep sooner.
constexpr int CROWDED_TRIES = 120;

// Whether this process may run on one core only (taskset -c 0, a cgroup of one).
bool one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) <= 1;
}

// The longest sleep: a missed wake costs at most this much wall time.
constexpr long SLEEP_LIMIT_NS = 2'000'000;

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void bp_futex_wait(const std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    timespec limit{0, SLEEP_LIMIT_NS};
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT, seen, &limit, nullptr, 0);
}

void bp_futex_wake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void bp_clocks::wire() {
    own_clock = &parts.clock_line(own()).clock;
    own_promise = &parts.clock_line(own()).promise;
    watched = 0;
    outside_count = 0;
    horizon_known = false;
    for (std::uint32_t w = 0; w <= parts.stations(); ++w) {
        if (w != own() && !parts.is_off(w) && !in_process[w]) {
            outside_clock[outside_count] = &parts.clock_line(w).clock;
            outside_promise[outside_count] = own() == BENCH || w == BENCH ? nullptr : &parts.clock_line(w).promise;
            outside[outside_count++] = w;
        }
        if (parts.is_off(w))
            clock_seen[w] = promise_seen[w] = VT_NEVER; // a station switched off holds nobody back
        // A station of this process never sleeps while another one of it publishes.
        if (w == own() || parts.is_off(w) || in_process[w])
            continue;
        sleep_notes[watched] = &parts.sleep_line(w).sleeping;
        sleepers_of[watched] = w;
        ++watched;
    }
}

void bp_clocks::publish_final(vtime t) {
    const vtime la = parts.lookahead(own());
    if (own() != BENCH && vt_add(t, la) > own_promise_value) {
        own_promise_value = vt_add(t, la);
        own_promise->store(own_promise_value, std::memory_order_release);
    }
    own_clock->store(t, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::uint32_t i = 0; i < watched; ++i)
        if (sleep_notes[i]->load(std::memory_order_relaxed) != 0) {
            wake_sleepers(t);
            return;
        }
}

void bp_clocks::wake_sleepers(vtime t) {
    const vtime la = parts.lookahead(own());
    bool wake = false;
    for (std::uint32_t i = 0; i < watched; ++i) {
        const std::uint32_t w = sleepers_of[i];
        const bp_sleep_line& note = parts.sleep_line(w);
        const std::uint32_t asleep = note.sleeping.load(std::memory_order_acquire);
        note_judged[i] = asleep;
        quiet_clock[i] = quiet_promise[i] = VT_NEVER;
        if (asleep == 0 || note.waiting_on.load(std::memory_order_relaxed) != own() ||
            note.wake_seen.load(std::memory_order_relaxed) != wake_count)
            continue; // asleep on someone else, or woken already: nothing for this clock to do until it sleeps again
        const vtime wanted = note.waiting_for.load(std::memory_order_relaxed);
        if (w == BENCH) {
            quiet_clock[i] = wanted;
        } else {
            // reach = max(t + lookahead, promise)
            quiet_clock[i] = wanted >= la ? wanted - la : 0;
            quiet_promise[i] = wanted;
        }
        if (t > quiet_clock[i] || own_promise_value > quiet_promise[i] || (w != BENCH && wanted < la))
            wake = true; // this clock no longer holds w back
    }
    if (!wake)
        return;
    std::atomic<std::uint32_t>& word = parts.clock_line(own()).wake;
    word.store(++wake_count, std::memory_order_release);
    bp_futex_wake(word);
    // Every sleeper on this clock is woken: each is judged again when it sleeps again.
    for (std::uint32_t i = 0; i < watched; ++i)
        quiet_clock[i] = quiet_promise[i] = VT_NEVER;
}

vtime bp_clocks::clock(std::uint32_t p) {
    if (p == own())
        return own_clock->load(std::memory_order_relaxed);
    if (p > parts.stations())
        return VT_NEVER;
    if (parts.is_off(p) || breaches.broke(p))
        return clock_seen[p];
    const vtime c = parts.clock_line(p).clock.load(std::memory_order_acquire);
    if (c < clock_seen[p]) {
        breaches.by(p, bp_words::clock_back(clock_seen[p], c));
        return clock_seen[p];
    }
    if (own() == BENCH && c != VT_NEVER) {
        const vtime allowed = vt_add(own_clock->load(std::memory_order_relaxed), parts.lookahead(BENCH));
        if (c > allowed) {
            breaches.by(p, bp_words::clock_past(c, allowed));
            return clock_seen[p];
        }
    }
    if (c != clock_seen[p])
        horizon_known = false; // read elsewhere than by horizon(): the horizon kept no longer rests on it
    clock_seen[p] = c;
    return c;
}

vtime bp_clocks::promise(std::uint32_t p) {
    if (p == own())
        return own_promise_value;
    if (p > parts.stations())
        return VT_NEVER;
    if (parts.is_off(p) || breaches.broke(p))
        return promise_seen[p];
    const vtime v = parts.clock_line(p).promise.load(std::memory_order_acquire);
    if (v < promise_seen[p]) {
        breaches.by(p, bp_words::promise_back(promise_seen[p], v));
        return promise_seen[p];
    }
    if (v != promise_seen[p])
        horizon_known = false;
    promise_seen[p] = v;
    return v;
}

void bp_clocks::share_process(const bool* hosted) {
    for (std::uint32_t p = 0; p < BACKPLANE_MAX_PARTICIPANTS; ++p)
        in_process[p] = hosted[p] && p != own();
    wire();
}

// A clock or promise that reads as it was last seen gives what clock() and
// promise() gave then, whether the participant has since broken a rule or
// been switched off (both answer what was seen): so horizon() may keep the
// horizon while they all read so.
vtime bp_clocks::read_horizon() {
    vtime h = VT_NEVER;
    limiter = NOBODY;
    for (std::uint32_t i = 0; i < outside_count; ++i) {
        const std::uint32_t q = outside[i];
        const vtime r = gate_reach(peer(q));
        if (r < h) {
            h = r;
            limiter = q;
        }
    }
    last_horizon = h;
    horizon_known = true;
    return h;
}

vtime bp_clocks::wait_past(vtime t, const std::function<bool()>& drain) {
    // Whoever waits on this participant must see its latest clock before it sleeps.
    publish_final(own_clock->load(std::memory_order_relaxed));
    bp_sleep_line& note = parts.sleep_line(own());
    int spins = 0;
    static const bool alone_on_a_core = one_core();
    const int pauses = alone_on_a_core ? ONE_CORE_PAUSES : STATION_PAUSES;
    const bool crowded = own() != BENCH && parts.bench_part()->crowded != 0;
    const int tries_before_sleep = alone_on_a_core ? ONE_CORE_TRIES
                                   : crowded       ? CROWDED_TRIES
                                                   : STATION_TRIES_BEFORE_SLEEP;
    for (;;) {
        vtime h = horizon();
        bool enough = drain && drain();
        if (h > t || enough || stopped() || breaches.first() != nullptr)
            return h;
        ++spins;
        if (own() != BENCH && spins < tries_before_sleep) {
            if (spins < pauses)
                cpu_relax();
            else
                sched_yield();
            continue;
        }
        const std::uint32_t holder = limiter;
        if (holder == NOBODY)
            continue;
        std::atomic<std::uint32_t>& word = parts.clock_line(holder).wake;
        const std::uint32_t seen = word.load(std::memory_order_acquire);
        note.waiting_on.store(holder, std::memory_order_relaxed);
        note.waiting_for.store(t, std::memory_order_relaxed);
        note.wake_seen.store(seen, std::memory_order_relaxed);
        if (++sleep_count == 0)
            sleep_count = 1;
        note.sleeping.store(sleep_count, std::memory_order_seq_cst);
        if (horizon() > t || stopped() || breaches.first() != nullptr) {
            note.sleeping.store(0, std::memory_order_relaxed);
            continue;
        }
        bp_futex_wait(word, seen);
        note.sleeping.store(0, std::memory_order_relaxed);
    }
}

bool bp_clocks::asleep(std::uint32_t p) const {
    if (p > parts.stations())
        return false;
    const bp_sleep_line& note = parts.sleep_line(p);
    if (note.sleeping.load(std::memory_order_acquire) == 0)
        return false;
    // Not asleep any more once the wake word it sleeps on has moved on.
    const std::uint32_t on = note.waiting_on.load(std::memory_order_relaxed);
    return on <= parts.stations() && on != p &&
           parts.clock_line(on).wake.load(std::memory_order_acquire) ==
               note.wake_seen.load(std::memory_order_relaxed);
}

void bp_clocks::stop() {
    stop_sent = true;
    if (own() != BENCH)
        return;
    parts.bench_part()->stop.store(1, std::memory_order_seq_cst);
    std::atomic<std::uint32_t>& mine = parts.clock_line(BENCH).wake;
    mine.store(++wake_count, std::memory_order_release);
    // Everyone sleeps on some participant's wake word or on a consumer's room word.
    for (std::uint32_t p = 0; p <= parts.stations(); ++p) {
        bp_futex_wake(parts.clock_line(p).wake);
        for (std::uint32_t q = 0; q <= parts.stations(); ++q)
            if (q != p)
                bp_futex_wake(parts.ring_tail(p, q).room);
    }
}

bool bp_clocks::stopped() const {
    if (stop_sent)
        return true;
    return own() != BENCH && parts.bench_part()->stop.load(std::memory_order_acquire) != 0;
}
