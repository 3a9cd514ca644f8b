/*
 * Chooses the bench's next act by a scan over the head marker of each console, set against the
 * next tick and the limit; both functions only look and leave the markers in place.
 */
#include "testbench/session/virtual_order.h"

bench_act next_act(const bench_stations& stations, sim::vtime next_tick, sim::vtime limit) {
    const console_marker* best = nullptr;
    std::size_t best_station = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const console_marker* m = stations[i].console.next();
        if (m == nullptr || m->at >= limit)
            continue;
        // The strict comparison keeps the lower station on a tie: with markers at 30, 20 and 20,
        // station 1 is chosen.
        if (best == nullptr || m->at < best->at) {
            best = m;
            best_station = i;
        }
    }
    if (best != nullptr && best->at <= next_tick)
        return {bench_act::kind::show, best_station, best->at};
    if (next_tick >= limit)
        return {bench_act::kind::none, 0, limit};
    return {bench_act::kind::tick, 0, next_tick};
}

bool writes_done_at(const console_stream& console, sim::vtime at) {
    const console_marker* m = console.next();
    return m == nullptr || m->at != at;
}
