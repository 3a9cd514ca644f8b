#pragma once
// Trace records made by hand, as a station or the bench would send them.
#include <cstdint>

#include "sim/trace.h"
#include "sim/wires.h"
#include "testbench/reports/run_record.h"

inline trace_record traced(sim::vtime at, std::uint32_t source, std::uint64_t seq, sim::trace_device device,
                           sim::trace_kind kind, std::uint32_t address, std::uint32_t value,
                           const sim::trace_args& args = {}) {
    return {sim::make_trace_event(at, device, kind, address, value, args), source, seq};
}

// A frame's arguments: its kind, sender and address.
inline sim::trace_args frame_args(sim::net_frame::kind kind, std::uint8_t from, std::uint8_t to) {
    return {.frame = static_cast<std::uint8_t>(kind), .from = from, .to = to};
}
