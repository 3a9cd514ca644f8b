#include "testbench/session/operator_hand.h"

#include <algorithm>

namespace {

// The bench's trace record of a move: the switch and whether it goes down.
sim::trace_event move_event(sim::vtime at, const switch_move& m) {
    return sim::make_trace_event(at, sim::trace_device::bench,
                                 m.down ? sim::trace_kind::operator_switch_down : sim::trace_kind::operator_switch_up,
                                 static_cast<std::uint32_t>(m.number), m.down ? 1u : 0u);
}

} // namespace

operator_hand::operator_hand(bench_operator& o, backplane& b, const bench_station& s, sim::vtime ahead,
                             std::vector<trace_record>& t)
    : op(o), bp(b), slave(s), lookahead(ahead), trace(t), panel(s.config.switches_down) {}

void operator_hand::look(const sim::console_model& slave_screen, sim::vtime now) {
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
    std::uint8_t payload[2] = {static_cast<std::uint8_t>(to_make.move.number),
                               to_make.move.down ? std::uint8_t{1} : std::uint8_t{0}};
    bp_message head{bp_kind::switch_move, 2, BENCH, to_make.at, seq};
    if (slave.started)
        bp.send(slave.number, head, payload);
    trace.push_back({move_event(to_make.at, to_make.move), BENCH, seq});
    ++seq;
    moving.push_back(to_make);
}

std::uint8_t operator_hand::panel_at(sim::vtime tick) {
    std::vector<timed_move> later;
    for (const auto& m : moving) {
        if (m.at <= tick) {
            auto bit = static_cast<std::uint8_t>(1u << (m.move.number - 1));
            panel = static_cast<std::uint8_t>(m.move.down ? panel | bit : panel & ~bit);
        } else {
            later.push_back(m);
        }
    }
    moving.swap(later);
    return panel;
}
