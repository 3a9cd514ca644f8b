#include "console/terminal.h"

#include "platform/hardware.h"

void delay_loop(std::int16_t count) {
    // The counter lives in memory and counts down a pass at a time, every
    // pass one step of the machine, so the loop can be neither folded away
    // nor shortened.
    volatile std::int16_t counter = count;
    while (counter > 0)
        hw_delay_passes(&counter);
}
