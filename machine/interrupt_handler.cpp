#include "machine/interrupt_handler.h"

#include "card/port.h"
#include "machine/machine.h"

// The machine saves the interrupted context before this runs and restores it
// after; interrupts stay disabled throughout, so this is never re-entered.
// The end of interrupt goes out before the flag is set.
void card_interrupt_handler() {
    port_out(pic_command_port, PIC_EOI);
    interrupt_seen = 1;
}
