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
