#include "machine/machine.h"

#include <cstdio>

#include "card/port.h"
#include "machine/texts.h"

std::uint16_t machine_type = 0;
std::uint16_t pic_command_port = 0;
std::uint16_t pic_mask_port = 0;
std::uint16_t card_irq_bit = 0;
volatile std::int16_t interrupt_seen = 0;

namespace {

// Only the two models whose controller we know are ever touched: on any
// other type a read-modify-write of "port 0" would be a guess at hardware
// we know nothing about.
bool controller_known() {
    return machine_type == MACHINE_TYPE_0 || machine_type == MACHINE_TYPE_1;
}

void warn_unknown_type() {
    char text[UNKNOWN_TYPE_WARNING_SIZE];
    std::snprintf(text, sizeof text, UNKNOWN_TYPE_WARNING, static_cast<unsigned>(machine_type));
    std::fputs(text, stdout);
}

} // namespace

void machine_setup() {
    card_addr_hi_port = CARD_ADDR_HI_PORT;
    card_doorbell_port = CARD_DOORBELL_PORT;
    card_addr_lo_port = CARD_ADDR_LO_PORT;
    card_data_port = CARD_DATA_PORT;

    machine_type = static_cast<std::uint16_t>(peek_byte(MACHINE_TYPE_SEGMENT, MACHINE_TYPE_OFFSET));

    switch (machine_type) {
    case MACHINE_TYPE_Q9:
        // The warning ends with a newline, so it is on the screen at once.
        std::fputs(Q9_WARNING, stdout);
        return;
    case MACHINE_TYPE_1:
        pic_command_port = PIC1_COMMAND_PORT;
        pic_mask_port = PIC1_MASK_PORT;
        card_irq_bit = PIC1_CARD_IRQ_BIT;
        break;
    case MACHINE_TYPE_0:
        pic_command_port = PIC0_COMMAND_PORT;
        pic_mask_port = PIC0_MASK_PORT;
        card_irq_bit = PIC0_CARD_IRQ_BIT;
        break;
    default:
        warn_unknown_type();
        return;
    }

    std::int16_t mask = port_in(pic_mask_port);
    port_out(pic_mask_port, static_cast<std::int16_t>((mask | card_irq_bit) & 0xFF));
}

void card_irq_toggle() {
    if (!controller_known())
        return;
    std::int16_t mask = port_in(pic_mask_port);
    port_out(pic_mask_port, static_cast<std::int16_t>((mask ^ card_irq_bit) & 0xFF));
}
