#pragma once
// Tracing of the virtual hardware: per device and per category, off by
// default. A record is plain data of a fixed size: the virtual instant, the
// device, the category, what it says as a kind (sim/trace_kind.h) with the
// few typed arguments its message prints, and a port or address and a value
// (shown in hex). Records go to one sink callback; a station hands the
// categories the bench wants (frames, link characters, interrupts, switch
// moves) to the bench as they are, and the bench writes them as JSON lines.
//
// A disabled trace costs one load and one test: devices write
//     if (trace.on(trace_device::sio, trace_category::link)) trace.emit(...);
// so nothing is built unless someone listens, and nothing is formatted on
// the way: the text is made from the record where it is shown.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/clock.h"
#include "sim/trace_kind.h"

namespace sim {

// One record.
struct trace_event {
    vtime at;
    trace_device device;
    trace_category category; // the kind's
    trace_kind kind;
    std::uint32_t address; // port or address; shown in hex
    std::uint32_t value;   // shown in hex
    trace_args args;
};

// A record of kind k at instant at, its category the kind's.
inline trace_event make_trace_event(vtime at, trace_device d, trace_kind k, std::uint32_t address,
                                    std::uint32_t value, const trace_args& args = {}) {
    return trace_event{at, d, trace_kind_category(k), k, address, value, args};
}

const char* trace_device_name(trace_device d);     // "sio", "pic", ...
const char* trace_category_name(trace_category c); // "link", "irq", ...

// The record's message, made from its kind and fields: "IR3 rises: request
// latched (masked)". The one place a record's wording is made.
std::string trace_text(const trace_event& e);
// A frame record's frame as its messages name it: "poll answer 63 -> 1".
std::string trace_frame_text(const trace_args& a);
// What is wrong with a record that did not come from this process (a kind,
// device, category or argument out of range), or nullptr when nothing is.
const char* trace_event_fault(const trace_event& e);

// "    1234.567us sio      link     0x0060 0x41 sent" (no newline)
std::string format_trace_event(const trace_event& e);

class tracer {
public:
    using sink_fn = std::function<void(const trace_event&)>;

    explicit tracer(const scheduler* clock = nullptr) : time_source(clock) {}

    // The clock whose now() stamps every record; without one records carry 0.
    void set_clock(const scheduler* clock) { time_source = clock; }
    void set_sink(sink_fn sink) { on_record = std::move(sink); }

    void enable(trace_device d, trace_category c, bool on = true);
    void enable_category(trace_category c, bool on = true); // on every device
    void enable_device(trace_device d, bool on = true);     // every category
    void disable_all();

    bool on(trace_device d, trace_category c) const {
        return (masks[static_cast<unsigned>(d)] >> static_cast<unsigned>(c) & 1u) != 0;
    }

    // Hands one record of kind k to the sink (if the device and the kind's
    // category are enabled and a sink is set).
    void emit(trace_device d, trace_kind k, std::uint32_t address, std::uint32_t value,
              const trace_args& args = {});

private:
    std::uint32_t masks[TRACE_DEVICE_COUNT] = {};
    const scheduler* time_source;
    sink_fn on_record;
};

// A device's state as "name=0xNN name=0xNN ...", from the device's own
// field-listing function visit_fields(state, field), which calls
// field(name, value) once for every field of its state struct.
template <class State>
std::string dump_state(const State& s) {
    std::string out;
    visit_fields(s, [&out](const char* name, std::uint64_t value) {
        char item[64];
        std::snprintf(item, sizeof item, "%s%s=0x%llX", out.empty() ? "" : " ", name,
                      static_cast<unsigned long long>(value));
        out += item;
    });
    return out;
}

} // namespace sim
