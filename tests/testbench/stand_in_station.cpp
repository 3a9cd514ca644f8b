// A stand-in for a station program, for the session's failure paths: it
// attaches to the backplane like a station, runs a little virtual time, and
// then fails as its slot's machine-type byte says (stand_in_behaviour.h):
//   crash           its machine reports a crash
//   silent_console  it announces console bytes it never writes, and
//                   closes its terminal
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

#include "sim/clock.h"
#include "backplane/backplane.h"
#include "backplane/backplane_station.h"
#include "backplane/station_gate.h"
#include "tests/testbench/stand_in_behaviour.h"

using namespace sim;

int main() {
    std::string why;
    auto bp = backplane::attach(BACKPLANE_FD, why);
    if (!bp) {
        std::fprintf(stderr, "stand_in_station: %s\n", why.c_str());
        return 2;
    }
    const std::uint32_t self = bp->self();
    const bp_slot& slot = std::as_const(*bp).slot(self);
    scheduler clock(self);
    backplane_station port(*bp, self, clock);
    station_alone gate(port);
    clock.set_gate(&gate);
    bp->own_status().state.store(station_state::running);
    while (clock.now() < 2 * VT_MS) {
        clock.advance(40 * VT_US);
        gate.published();
    }
    const auto what = static_cast<stand_in>(slot.config.machine_type);
    if (what == stand_in::crash) {
        port.crashed("the stand-in's machine stopped");
    } else if (what == stand_in::silent_console) {
        port.console_written(10);
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        port.halted();
    }
    for (;;)
        pause();
}
