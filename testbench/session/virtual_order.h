#pragma once
// The order of the bench's acts in virtual time, which is what lets a run
// repeat exactly whatever the host does. On its way to a limit the bench
// shows every console's chunks at the instants of their markers, all consoles
// in one order (by instant; on a tie the lower station first, the slave before
// the master), and between them ticks on a fixed grid of LOOK_TICK, at which
// the operator looks and progress is reported. A chunk at a tick's very
// instant is shown before that tick, so the operator sees it. Nothing here
// reads or waits: the session takes the act and does it.
#include <cstddef>
#include <cstdint>

#include "sim/clock.h"
#include "testbench/session/bench_station.h"

inline constexpr sim::vtime LOOK_TICK = 10 * sim::VT_MS;

struct bench_act {
    enum class kind : std::uint8_t { show, tick, none } what;
    std::size_t station; // show: whose next chunk
    sim::vtime at;       // show: the chunk's instant; tick: the tick's
};

// The next act before limit (limit itself is not reached): the earliest
// marker if it comes no later than next_tick, else the tick at next_tick;
// none when both lie at or past limit.
bench_act next_act(const bench_stations& stations, sim::vtime next_tick, sim::vtime limit);

// Whether a station's writes at `at` are all shown once its chunk of that
// instant is: the operator looks at the slave's screen only then.
bool writes_done_at(const console_stream& console, sim::vtime at);
