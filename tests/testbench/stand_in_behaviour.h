#pragma once
// What the stand-in stations (stand_in_station, hostile_station) do, as a
// test picks it. They have no machine, so the machine-type byte of their
// slot, which a real station's machine takes as its type, names it.
#include <cstdint>

enum class stand_in : std::uint8_t {
    // stand_in_station
    crash = 1,      // its machine reports a crash
    silent_console, // it announces console bytes it never writes, and closes its terminal
    // hostile_station
    everything,     // every byte it can write
    header,         // the head of its own part
    rings,          // its rings
    lying_sizes,    // ring records that say they are larger than what the head moved over
    oversized,      // ring records larger than any
    clock_back,     // its clock, moved back
    trace_kind,     // a trace record of a kind the trace does not have
    trace_size,     // a trace record of five bytes
    console_flood,  // its console, with bytes it never announces
    crawl,          // nothing: it spins, its clock moving a nanosecond now and then
    link_burst,     // 1,024 link characters to its cable's far end, 1 ns apart
};

inline std::uint8_t machine_type_for(stand_in b) { return static_cast<std::uint8_t>(b); }

// A flood (hostile_station, flooding_program): well-formed records of one
// kind, sent without end, at instants of one sort, its clock standing or
// creeping on. A machine-type byte with its top bit set names one.
enum class flood_kind : std::uint8_t { link_chars, frames, notes, traces, console };
enum class flood_instant : std::uint8_t {
    plausible,  // at its clock (towards a station: the soonest it has promised)
    far_future, // 100 s of virtual time and on, a nanosecond apart
    past,       // at 0
};
enum class flood_clock : std::uint8_t { fixed, creeping };

struct flood {
    flood_kind kind;
    flood_instant instant;
    flood_clock clock;
};

inline constexpr std::uint8_t FLOOD_TYPE = 0x80;

inline std::uint8_t machine_type_for(const flood& f) {
    return static_cast<std::uint8_t>(FLOOD_TYPE | static_cast<unsigned>(f.kind) << 3 |
                                     static_cast<unsigned>(f.instant) << 1 | static_cast<unsigned>(f.clock));
}

// The flood a machine-type byte names; false when it names none.
inline bool flood_named(std::uint8_t type, flood& f) {
    if ((type & FLOOD_TYPE) == 0)
        return false;
    f = {static_cast<flood_kind>(type >> 3 & 7u), static_cast<flood_instant>(type >> 1 & 3u),
         static_cast<flood_clock>(type & 1u)};
    return true;
}
