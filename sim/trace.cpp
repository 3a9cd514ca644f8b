/*
 * Filters and stamps trace records. Each device has one mask word with a bit per category; the
 * enable functions edit those words, and emit consults them before it builds a record and calls
 * the sink. Text is made separately, by format_trace_event, from a finished record.
 */
#include "sim/trace.h"

namespace sim {

namespace {

// Indexed by the enum's value, so the order must follow trace_device.
constexpr const char* DEVICE_NAMES[TRACE_DEVICE_COUNT] = {
    "cpu", "bus", "memory", "pic", "sio", "cable", "card", "firmware", "network", "switches", "bench",
};
constexpr const char* CATEGORY_NAMES[TRACE_CATEGORY_COUNT] = {
    "access", "unmapped", "irq", "link", "frame", "command", "switches", "fault", "crash", "state", "unmodelled",
};
// One bit for each of 11 categories: (1u << 11) - 1 = 0x7FF.
constexpr std::uint32_t ALL_CATEGORIES = (1u << TRACE_CATEGORY_COUNT) - 1;

} // namespace

const char* trace_device_name(trace_device d) {
    auto i = static_cast<unsigned>(d);
    return i < TRACE_DEVICE_COUNT ? DEVICE_NAMES[i] : "?";
}

const char* trace_category_name(trace_category c) {
    auto i = static_cast<unsigned>(c);
    return i < TRACE_CATEGORY_COUNT ? CATEGORY_NAMES[i] : "?";
}

std::string format_trace_event(const trace_event& e) {
    char head[96];
    std::snprintf(head, sizeof head, "%9llu.%03uus %-8s %-8s 0x%04X 0x%02X ",
                  static_cast<unsigned long long>(e.at / VT_US), static_cast<unsigned>(e.at % VT_US),
                  trace_device_name(e.device), trace_category_name(e.category),
                  static_cast<unsigned>(e.address), static_cast<unsigned>(e.value));
    // The message is appended as a string, so the 96-byte buffer limits only the fixed columns.
    return head + trace_text(e);
}

void tracer::enable(trace_device d, trace_category c, bool on) {
    const std::uint32_t bit = 1u << static_cast<unsigned>(c);
    auto& mask = masks[static_cast<unsigned>(d)];
    mask = on ? (mask | bit) : (mask & ~bit);
}

void tracer::enable_category(trace_category c, bool on) {
    for (int d = 0; d < TRACE_DEVICE_COUNT; ++d)
        enable(static_cast<trace_device>(d), c, on);
}

void tracer::enable_device(trace_device d, bool on) { masks[static_cast<unsigned>(d)] = on ? ALL_CATEGORIES : 0; }

void tracer::disable_all() {
    for (auto& mask : masks)
        mask = 0;
}

void tracer::emit(trace_device d, trace_kind k, std::uint32_t address, std::uint32_t value, const trace_args& args) {
    // Tested before the clock is read, so a filtered record costs no more than this.
    if (!on(d, trace_kind_category(k)) || !on_record)
        return;
    const vtime at = time_source != nullptr ? time_source->now() : 0;
    on_record(make_trace_event(at, d, k, address, value, args));
}

} // namespace sim
