#include "station_machine/station_machine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "backplane/backplane.h"
#include "station_machine/station_world.h"

namespace {

constexpr int CONSOLE_FD = 1;

} // namespace

void station_run(const char* program_name, station_program program, int argc, char** argv) {
    std::string why;
    std::unique_ptr<backplane> bp = backplane::attach(BACKPLANE_FD, why);
    if (!bp) {
        std::fprintf(stderr, "%s: this program runs on the virtual test bench (start it with testbench): %s\n",
                     program_name, why.c_str());
        std::exit(STATION_NO_BENCH_STATUS);
    }
    // The one station of this process: it parks by pausing until the bench ends the run.
    station_world world(std::move(bp), program_name, CONSOLE_FD, {});
    if (!world.failed().empty()) {
        if (world.failure_reported())
            world.stop_here();
        std::fprintf(stderr, "%s: %s\n", program_name, world.failed().c_str());
        std::exit(STATION_NO_BENCH_STATUS);
    }
    std::fflush(stdout);
    stdout = world.console();
    hw_install(&world.machine());
    world.running();
    if (program == nullptr)
        world.idle();
    program(argc, argv);
    // A program of the kit never returns; one that did has left the machine idle.
    world.returned();
}
