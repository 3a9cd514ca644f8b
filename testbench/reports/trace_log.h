#pragma once
// The run's trace as the record keeps it: every record in 32 bytes (instant,
// source's counter, address, value, device, category, kind, source), and the
// few whose arguments are not all zero, or whose source is past 254, with
// those in a table beside. Records are kept in blocks, never moved as the
// trace grows, so a long trace costs what its records do and no copy of
// them. keep_up_to puts them in trace order in place.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "sim/clock.h"
#include "sim/trace.h"
#include "testbench/index_iterator.h"

// One record of the trace: a frame, a link character, an interrupt, a switch
// move, ... as its device made it (sim/trace.h: instant, device, category,
// kind and fields), with the participant it came from. Readers go by its
// kind; its text and its JSON line are made by the trace writer (reports.h).
struct trace_record : sim::trace_event {
    std::uint32_t source; // station number that produced it; the bench is 0
    std::uint64_t seq;    // the source's own counter: (at, source, seq) orders the trace
};

// The trace's order: by instant, then source, then the source's counter.
inline bool trace_before(const trace_record& a, const trace_record& b) {
    if (a.at != b.at)
        return a.at < b.at;
    if (a.source != b.source)
        return a.source < b.source;
    return a.seq < b.seq;
}

class trace_log {
public:
    trace_log() = default;
    trace_log(std::initializer_list<trace_record> records);

    void push_back(const trace_record& r);
    std::size_t size() const { return held.size(); }
    bool empty() const { return held.empty(); }
    trace_record operator[](std::size_t i) const;
    trace_record back() const { return (*this)[size() - 1]; }
    // Whether the records stand in trace order.
    bool in_order() const;
    // Drops the records after end and puts the rest in trace order, those of
    // one place in the order they came.
    void keep_up_to(sim::vtime end);

    using iterator = index_iterator<trace_log, trace_record>;
    iterator begin() const { return {*this, 0}; }
    iterator end() const { return {*this, size()}; }

private:
    struct packed {
        sim::vtime at;
        std::uint64_t seq;
        std::uint32_t address;
        std::uint32_t value;
        std::uint32_t beside; // 0, or 1 + the place of its arguments and source in `aside`
        sim::trace_device device;
        sim::trace_category category;
        sim::trace_kind kind;
        std::uint8_t source; // ASIDE_SOURCE: in `aside`
    };
    struct aside_entry {
        sim::trace_args args;
        std::uint32_t source;
    };
    static constexpr std::uint8_t ASIDE_SOURCE = 0xFF;
    std::uint32_t source_of(const packed& p) const { return p.beside != 0 ? aside[p.beside - 1].source : p.source; }
    bool before(const packed& a, const packed& b) const;

    std::deque<packed> held;
    std::vector<aside_entry> aside;
};
