#pragma once
// What a station puts on its rings besides single bytes: a frame of the card
// network, and a trace record for the bench, each in a fixed byte form that
// does not depend on the host's byte order.
#include <cstddef>
#include <cstdint>

#include "sim/clock.h"
#include "sim/network_medium.h"
#include "sim/trace.h"

// A frame as it travels on a ring: its header fields (FRAME_HEAD_BYTES), then
// `count` data bytes.
inline constexpr std::size_t FRAME_HEAD_BYTES = 8;
std::size_t net_frame_pack(const sim::net_frame& frame, std::uint8_t* out);
bool net_frame_unpack(const std::uint8_t* in, std::size_t size, sim::net_frame& frame);

// A trace record as it travels on a ring to the bench, always
// TRACE_EVENT_BYTES: device, category, kind, the byte arguments (frame, from,
// to, level, direction, feature, byte), then word, address, value and the
// four counts, little-endian. Its instant travels in the ring record's head.
inline constexpr std::size_t TRACE_EVENT_BYTES = 36;
void trace_event_pack(const sim::trace_event& e, std::uint8_t* out);
// The record of in (size bytes) at instant at; what is wrong with it when it
// is none (its size, or sim::trace_event_fault), else nullptr.
const char* trace_event_unpack(const std::uint8_t* in, std::size_t size, sim::vtime at, sim::trace_event& e);
