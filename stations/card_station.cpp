// card_station on the virtual test bench: a machine whose card is on the
// network with no program running: the card answers polls and takes
// messages by itself while the host idles.
#include "platform/hardware.h"
#include "stations/station_machine.h"

namespace {

[[noreturn]] void idle(int, char**) {
    for (;;)
        hw_delay_step();
}

} // namespace

int main(int argc, char** argv) { station_run("card_station", idle, argc, argv); }
