#pragma once
// A station process on the bench: it attaches to the backplane it inherited
// (backplane/backplane.h says how), builds its virtual machine from its slot's
// configuration (the host with its controller and serial channel, the card on
// the bus at 0x120-0x127 with its line to the controller, the card's network
// and the serial cable through the backplane), makes the console its
// terminal, and runs the program. It never returns: the program never does,
// and its halt parks the process until the bench ends the run.
//
// A station with no program (nullptr) idles: its card works by itself.
//
// Without a backplane it says on standard error that the program runs on the
// virtual test bench and ends with status 2, having touched no port.
using station_program = void (*)(int argc, char** argv);

inline constexpr int STATION_NO_BENCH_STATUS = 2;

[[noreturn]] void station_run(const char* program_name, station_program program, int argc, char** argv);
