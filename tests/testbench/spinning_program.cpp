// A station program module for station_host that runs a moment of virtual
// time and then spins in its turn, its clock still: it burns the processor
// and never hands the host back its turn, so the other station never moves.
#include "platform/hardware.h"
#include "platform/machine.h"

extern "C" void station_program_install(hw_machine* machine) { hw_install(machine); }
extern "C" bool station_program_enter_handler(far_address entry) { return hw_enter_handler(entry); }
extern "C" [[noreturn]] void station_program_main(int, char**) {
    for (int i = 0; i < 1000; ++i)
        hw_delay_step(); // 3 ms of virtual time
    volatile unsigned spins = 0;
    for (;;)
        spins = spins + 1;
}
