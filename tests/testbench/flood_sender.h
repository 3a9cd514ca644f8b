#pragma once
// The flood of a hostile station (stand_in_behaviour.h: flood), the same
// whether the station has a process of its own (hostile_station) or shares
// one station_host with the other (flooding_program): well-formed records,
// each one a real station could send but without end, put on its rings
// through a flood_port, which says how that station sends and moves its clock.
#include <cstdint>
#include <cstring>

#include "backplane/backplane.h"
#include "backplane/bp_records.h"
#include "sim/clock.h"
#include "sim/trace.h"
#include "sim/wires.h"
#include "tests/testbench/stand_in_behaviour.h"

class flood_port {
public:
    virtual ~flood_port() = default;
    virtual sim::vtime now() = 0;
    // The soonest its records may arrive at another station as it has
    // promised: its clock plus its lookahead, or its promise.
    virtual sim::vtime soonest_arrival() = 0;
    virtual std::uint32_t peer() = 0; // the station at the other end of the cable
    // Its clock a little on, published.
    virtual void creep() = 0;
    // One record on its ring to `to` (BENCH: towards the bench), waiting for room.
    virtual void put(std::uint32_t to, bp_kind kind, sim::vtime at, const void* payload, std::uint16_t size) = 0;
    // Console bytes written on its terminal and announced at `at`.
    virtual void console(const char* bytes, std::size_t count, sim::vtime at) = 0;
};

// Records sent between two looks at the clock, when it creeps.
inline constexpr std::uint64_t FLOOD_RECORDS_PER_CREEP = 64;

[[noreturn]] inline void run_flood(const flood& f, flood_port& port) {
    std::uint8_t trace[TRACE_EVENT_BYTES];
    std::uint8_t frame[FRAME_HEAD_BYTES + 4];
    sim::net_frame poll{};
    poll.type = sim::net_frame::kind::poll;
    poll.from = 1;
    poll.to = 2;
    const auto frame_size = static_cast<std::uint16_t>(net_frame_pack(poll, frame));
    static char text[256];
    std::memset(text, 'x', sizeof text);
    const std::uint32_t to = f.kind == flood_kind::link_chars || f.kind == flood_kind::frames ? port.peer() : BENCH;
    for (std::uint64_t i = 1;; ++i) {
        if (f.clock == flood_clock::creeping && i % FLOOD_RECORDS_PER_CREEP == 0)
            port.creep();
        sim::vtime at = 0;
        switch (f.instant) {
        case flood_instant::plausible: at = to == BENCH ? port.now() : port.soonest_arrival(); break;
        case flood_instant::far_future: at = 100 * sim::VT_S + i; break;
        case flood_instant::past: at = 0; break;
        }
        switch (f.kind) {
        case flood_kind::link_chars: {
            const std::uint8_t ch = 'A';
            port.put(to, bp_kind::link_char, at, &ch, 1);
            break;
        }
        case flood_kind::frames: port.put(to, bp_kind::frame, at, frame, frame_size); break;
        case flood_kind::notes: port.put(to, bp_kind::note, at, text, 32); break;
        case flood_kind::traces:
            trace_event_pack(sim::make_trace_event(at, sim::trace_device::sio, sim::trace_kind::sio_sent, 0x60, 0x41),
                             trace);
            port.put(to, bp_kind::trace, at, trace, sizeof trace);
            break;
        case flood_kind::console: port.console(text, sizeof text, at); break;
        }
    }
}
