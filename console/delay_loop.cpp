#include "console/terminal.h"

#include "platform/hardware.h"

void delay_loop(std::int16_t count) {
    // The counter lives in memory and every pass is one step of the machine,
    // so the loop can be neither folded away nor shortened.
    volatile std::int16_t counter = 0;
    while (counter < count) {
        hw_delay_step();
        counter = static_cast<std::int16_t>(counter + 1);
    }
}
