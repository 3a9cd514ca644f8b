// slave_station on the virtual test bench: the slave's program on the
// virtual machine its backplane slot describes.
#include "slave/slave.h"
#include "station_machine/station_machine.h"

int main(int argc, char** argv) { station_run("slave_station", slave_main, argc, argv); }
