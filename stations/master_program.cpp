// The master's program as a module that station_host loads: its own copy of
// the program and the layers under it, reached through two entry points.
#include "master/master.h"
#include "platform/machine.h"

extern "C" void station_program_install(hw_machine* machine) { hw_install(machine); }
extern "C" bool station_program_enter_handler(far_address entry) { return hw_enter_handler(entry); }
extern "C" [[noreturn]] void station_program_main(int argc, char** argv) { master_main(argc, argv); }
