#include "testbench/session/operator_hand.h"

#include <algorithm>
#include <iterator>

#include <sched.h>

#include "backplane/horizon_rule.h"

namespace {

// The bench's trace record of a move: the switch and whether it goes down.
sim::trace_event move_event(sim::vtime at, const switch_move& m) {
    return sim::make_trace_event(at, sim::trace_device::bench,
                                 m.down ? sim::trace_kind::operator_switch_down : sim::trace_kind::operator_switch_up,
                                 static_cast<std::uint32_t>(m.number), m.down ? 1u : 0u);
}

constexpr std::uint32_t MOVE_BYTES = 2;
constexpr std::uint8_t MOVE_DOWN = 0x80;

} // namespace

timed_move hand_moves::front() const {
    const run& r = runs.front();
    return {r.at, {r.move & ~MOVE_DOWN & 0xFF, (r.move & MOVE_DOWN) != 0}};
}

void hand_moves::pop_front() {
    if (--runs.front().count == 0)
        runs.pop_front();
}

void hand_moves::keep_in_order(const timed_move& m) {
    const auto code = static_cast<std::uint8_t>(m.move.number | (m.move.down ? MOVE_DOWN : 0));
    // The operators decide in instant order: a move goes at the end at once.
    auto after = runs.end();
    if (!runs.empty() && runs.back().at > m.at)
        after = std::upper_bound(runs.begin(), runs.end(), m.at, [](sim::vtime at, const run& r) { return at < r.at; });
    if (after != runs.begin() && std::prev(after)->at == m.at && std::prev(after)->move == code &&
        std::prev(after)->count < UINT32_MAX) {
        ++std::prev(after)->count;
        return;
    }
    runs.insert(after, run{m.at, 1, code});
}

operator_hand::operator_hand(bench_operator& o, backplane& b, const bench_station& s, sim::vtime ahead,
                             trace_log& t, double wait)
    : op(o), bp(b), slave(s), lookahead(ahead), trace(t), patience(wait), panel(s.config.switches_down) {}

void operator_hand::look(const sim::console_model& slave_screen, sim::vtime now) {
    // A tick and a finished write can fall on one instant, and only the first look counts. looked
    // lets a look at time 0 through, as last_look begins at 0.
    if (looked && now <= last_look)
        return;
    looked = true;
    last_look = now;
    for (const auto& m : op.look(slave_screen, now))
        move(m, now + lookahead);
}

void operator_hand::move(const timed_move& m, sim::vtime earliest) {
    timed_move to_make = m;
    to_make.at = std::max(to_make.at, earliest);
    if (to_make.move.number < 1 || to_make.move.number > 6)
        return;
    unsent.keep_in_order(to_make);
    moving.keep_in_order(to_make);
}

// What arrives from the bench arrives at least its lookahead after the clock
// it last published, so a move at or past clock + lookahead may still wait.
sim::vtime operator_hand::send_due(sim::vtime clock) {
    while (!unsent.empty() && unsent.front().at < vt_add(clock, lookahead)) {
        const timed_move m = unsent.front();
        std::uint8_t payload[MOVE_BYTES] = {static_cast<std::uint8_t>(m.move.number),
                                            m.move.down ? std::uint8_t{1} : std::uint8_t{0}};
        bp_message head{bp_kind::switch_move, MOVE_BYTES, BENCH, m.at, seq};
        if (slave.started && !bp.send(slave.number, head, payload) && hold())
            return m.at - lookahead; // never below the clock published: m was made a lookahead after it
        holding = false;
        trace.push_back({move_event(m.at, m.move), BENCH, seq});
        ++seq;
        unsent.pop_front();
    }
    holding = false;
    return clock;
}

bool operator_hand::hold() {
    std::uint64_t read_at = 0;
    if (!bp.waits_for_room(slave.number, MOVE_BYTES, read_at))
        return false; // it takes nothing any more (or broke a rule): the move is dropped as it would be
    const wall_clock::time_point now = wall_clock::now();
    if (!holding || read_at != held_read_at) {
        holding = true;
        held_read_at = read_at;
        held_since = now;
    } else if (std::chrono::duration<double>(now - held_since).count() >= patience) {
        bp.report_breach(slave.number, bp_words::ring_full(bp.sent(slave.number) - read_at, patience));
        return false;
    }
    return true;
}

// A few hundred microseconds at most: a slave that takes nothing in that
// time waits its turn on the bench's usual pace.
bool operator_hand::wait_for_room() {
    constexpr int YIELDS = 200;
    std::uint64_t read_at = 0;
    for (int i = 0; i < YIELDS; ++i) {
        if (!bp.waits_for_room(slave.number, MOVE_BYTES, read_at) || read_at != held_read_at)
            return true;
        sched_yield();
    }
    return false;
}

std::uint8_t operator_hand::panel_at(sim::vtime tick) {
    while (!moving.empty() && moving.front().at <= tick) {
        const timed_move m = moving.front();
        auto bit = static_cast<std::uint8_t>(1u << (m.move.number - 1));
        panel = static_cast<std::uint8_t>(m.move.down ? panel | bit : panel & ~bit);
        moving.pop_front();
    }
    return panel;
}
