// A station program module for station_host that goes wrong in one way,
// chosen when it is built (CRASH_IN_TURN_BY: segv, abort, exit; or
// CRASH_IN_CONSTRUCTOR; or FOREIGN_LIBRARY, a library with none of a
// station program's entry points). In its turn it first runs a moment of
// virtual time, as a program with a wild pointer would before it strays.
#include <csignal>
#include <cstdlib>

#include "platform/hardware.h"
#include "platform/machine.h"

#if defined(FOREIGN_LIBRARY)

extern "C" int foreign_library_answer() { return 42; }

#else

#if defined(CRASH_IN_CONSTRUCTOR)
namespace {
struct strays_when_loaded {
    strays_when_loaded() { std::raise(SIGSEGV); }
} const on_load;
} // namespace
#endif

extern "C" void station_program_install(hw_machine* machine) { hw_install(machine); }
extern "C" bool station_program_enter_handler(far_address entry) { return hw_enter_handler(entry); }
extern "C" [[noreturn]] void station_program_main(int, char**) {
    for (int i = 0; i < 1000; ++i)
        hw_delay_step(); // 3 ms of virtual time
#if defined(CRASH_IN_TURN_BY_ABORT)
    std::abort();
#elif defined(CRASH_IN_TURN_BY_EXIT)
    std::exit(0);
#else
    std::raise(SIGSEGV);
#endif
    hw_halt();
}

#endif
