#pragma once
// Tracing of the virtual hardware: per device and per category, off by
// default. A record carries the virtual instant, the device, the category,
// a port or address and a value (shown in hex) and a short text. Records go
// to one sink callback; the bench turns the categories it wants (frames, link
// characters, interrupts, switch moves) into JSON lines.
//
// A disabled trace costs one load and one test: devices write
//     if (trace.on(trace_device::sio, trace_category::link)) trace.emit(...);
// so nothing is formatted unless someone listens.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "sim/clock.h"

namespace sim {

enum class trace_device : std::uint8_t {
    cpu,      // interrupt acceptance, halt, crash
    bus,      // port accesses, unmapped ports
    memory,   // host memory accesses
    pic,      // the interrupt controller
    sio,      // the serial channel of the coordination link
    cable,    // the serial cable and its faults
    card,     // the card's host side: ports, buffer, ready bit, doorbell
    firmware, // the card's firmware: commands and answers
    network,  // the card network medium: frames
    switches, // the card's station-address switches
    bench,    // the bench itself: power, faults, the operator
};
inline constexpr int TRACE_DEVICE_COUNT = 11;

enum class trace_category : std::uint8_t {
    access,   // every port or memory access (very many)
    unmapped, // an access that reached no device
    irq,      // interrupt lines, acknowledge, end of interrupt, handler entry
    link,     // characters on the coordination link
    frame,    // frames on the card network
    command,  // card commands and their answers
    switches, // switch moves
    fault,    // an injected fault acting
    crash,    // a machine that can no longer run its program
    state,    // a register or configuration change
    unmodelled, // the program used a feature the model does not have (a level-triggered 8259, ...)
};
inline constexpr int TRACE_CATEGORY_COUNT = 11;

// One record. `text` is valid only during the sink call.
struct trace_event {
    vtime at;
    trace_device device;
    trace_category category;
    std::uint32_t address; // port or address; shown in hex
    std::uint32_t value;   // shown in hex
    std::string_view text;
};

const char* trace_device_name(trace_device d);     // "sio", "pic", ...
const char* trace_category_name(trace_category c); // "link", "irq", ...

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

    // Hands one record to the sink (if the pair is enabled and a sink is set).
    void emit(trace_device d, trace_category c, std::uint32_t address, std::uint32_t value,
              std::string_view text);
    // The same with a printf-style text of at most 159 characters.
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    void emitf(trace_device d, trace_category c, std::uint32_t address, std::uint32_t value,
               const char* format, ...);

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
