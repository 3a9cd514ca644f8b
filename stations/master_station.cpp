// master_station on the virtual test bench: the master's program on the
// virtual machine its backplane slot describes.
#include "master/master.h"
#include "station_machine/station_machine.h"

int main(int argc, char** argv) { station_run("master_station", master_main, argc, argv); }
