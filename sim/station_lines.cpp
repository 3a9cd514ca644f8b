/*
 * Makes both connections from the machine's own controller and input number, or neither when it
 * has no controller.
 */
#include "sim/station_lines.h"

namespace sim {

void wire_station_lines(virtual_machine& vm, irq_line& card_irq) {
    pic8259* pic = vm.pic();
    if (pic == nullptr)
        return;
    const int card_input = vm.card_input();
    card_irq.connect([pic, card_input](bool high) { pic->set_input(card_input, high); });
    vm.connect_intr(&pic->int_line);
}

} // namespace sim
