// station_host on the virtual test bench: every station of a run in one
// process, each program a module of its own, taking turns on one thread.
#include "station_machine/station_host.h"

int main(int argc, char** argv) { station_host_run(argc, argv); }
