/*
 * Keeps trace records in a packed form, gives them back whole, and can sort the store in place and
 * cut off its end. Appending splits a record between the main store and a side table, and reading
 * by index joins the two again. The order check and the sort share one comparison on the packed
 * form, so neither has to unpack a record.
 */
#include "testbench/reports/trace_log.h"

#include <algorithm>
#include <numeric>

namespace {

bool no_arguments(const sim::trace_args& a) {
    return a.frame == 0 && a.from == 0 && a.to == 0 && a.level == 0 && a.direction == 0 && a.feature == 0 &&
           a.byte == 0 && a.word == 0 && a.count[0] == 0 && a.count[1] == 0 && a.count[2] == 0 && a.count[3] == 0;
}

} // namespace

trace_log::trace_log(std::initializer_list<trace_record> records) {
    for (const trace_record& r : records)
        push_back(r);
}

void trace_log::push_back(const trace_record& r) {
    packed p{r.at, r.seq, r.address, r.value, 0, r.device, r.category, r.kind, 0};
    // Source 254 with all-zero arguments fits in the packed record; source 255, or one non-zero
    // argument, sends both arguments and source to the side table.
    if (r.source < ASIDE_SOURCE && no_arguments(r.args)) {
        p.source = static_cast<std::uint8_t>(r.source);
    } else {
        aside.push_back({r.args, r.source});
        // Taken after the append, so the first entry gets 1 and 0 stays free to mean that nothing
        // is beside.
        p.beside = static_cast<std::uint32_t>(aside.size());
        p.source = ASIDE_SOURCE;
    }
    held.push_back(p);
}

trace_record trace_log::operator[](std::size_t i) const {
    const packed& p = held[i];
    trace_record r{};
    r.at = p.at;
    r.device = p.device;
    r.category = p.category;
    r.kind = p.kind;
    r.address = p.address;
    r.value = p.value;
    r.seq = p.seq;
    r.source = p.source;
    if (p.beside != 0) {
        r.args = aside[p.beside - 1].args;
        r.source = aside[p.beside - 1].source;
    }
    return r;
}

// trace_before on the records as held.
bool trace_log::before(const packed& a, const packed& b) const {
    if (a.at != b.at)
        return a.at < b.at;
    const std::uint32_t sa = source_of(a), sb = source_of(b);
    if (sa != sb)
        return sa < sb;
    return a.seq < b.seq;
}

bool trace_log::in_order() const {
    for (std::size_t i = 1; i < held.size(); ++i)
        if (before(held[i], held[i - 1]))
            return false;
    return true;
}

// The order is found on the records' numbers and carried out by following
// each cycle of it, so no second copy of the records is ever made.
void trace_log::keep_up_to(sim::vtime end) {
    if (!in_order()) {
        std::vector<std::uint32_t> order(held.size());
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return before(held[a], held[b]); });
        std::vector<bool> placed(held.size(), false);
        for (std::size_t start = 0; start < held.size(); ++start) {
            if (placed[start])
                continue;
            // Place i takes the record at order[i]; walk the cycle through start.
            const packed first = held[start];
            // With order {2, 0, 1} and start 0, place 0 takes record 2, place 2 takes record 1,
            // and place 1 closes the cycle with the saved first.
            std::size_t i = start;
            for (;;) {
                placed[i] = true;
                const std::size_t from = order[i];
                if (from == start) {
                    held[i] = first;
                    break;
                }
                held[i] = held[from];
                i = from;
            }
        }
    }
    // Relies on the order made above: the latest instants are at the back, so the loop can stop at
    // the first record not past end.
    while (!held.empty() && held.back().at > end)
        held.pop_back();
}
