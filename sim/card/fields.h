#pragma once
// For the card parts' visit_fields: the fields of a timer and of a frame,
// named after the field that holds them ("poll_timeout_due", "outgoing_to").
// A name lives until field() returns.
#include <cstdint>
#include <cstdio>

#include "sim/clock.h"
#include "sim/wires.h"

namespace sim::fields_of {

template <class F>
void timer(const char* prefix, const sim::timer& t, F&& field) {
    char name[40];
    std::snprintf(name, sizeof name, "%s_due", prefix);
    field(name, t.due);
    std::snprintf(name, sizeof name, "%s_place", prefix);
    field(name, t.place);
}

// The header, and as many data bytes as the frame carries.
template <class F>
void frame(const char* prefix, const net_frame& f, F&& field) {
    char name[40];
    auto named = [&name, prefix](const char* what) {
        std::snprintf(name, sizeof name, "%s_%s", prefix, what);
        return name;
    };
    field(named("type"), static_cast<std::uint8_t>(f.type));
    field(named("from"), f.from);
    field(named("to"), f.to);
    field(named("socket_id"), f.socket_id);
    field(named("source_field"), f.source_field);
    field(named("sequence"), f.sequence);
    field(named("count"), f.count);
    for (std::uint16_t i = 0; i < f.count && i < net_frame::MAX_DATA; ++i) {
        std::snprintf(name, sizeof name, "%s_data_%u", prefix, static_cast<unsigned>(i));
        field(name, f.data[i]);
    }
}

} // namespace sim::fields_of
