// card_station on the virtual test bench: a machine whose card is on the
// network with no program running: the card answers polls and takes
// messages by itself while the host idles.
#include "station_machine/station_machine.h"

int main(int argc, char** argv) { station_run("card_station", nullptr, argc, argv); }
