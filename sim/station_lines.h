#pragma once
// A station's interrupt lines, wired in one place as the board wires them:
// which output drives which input. Every line is active high and named for
// what it carries.
//
//   line        driven by                      drives
//   card IRQ    the card's IRQ output          the controller's card input: IR3 on type 0,
//               (card::irq())                  IR5 on type 1 (virtual_machine.h); on other
//                                              types no controller, and it goes nowhere
//   PIC INT     the controller's INT output    the processor's INTR, sampled at every
//               (pic8259::int_line)            instruction boundary
//
// The card's IRQ reaches the controller in one call; the processor reads INT
// where it samples it, with no call at all. Inside the card, the 6801's IRQ
// feeds the card's own IRQ logic (card.h): that is the card's business.
#include "sim/irq_line.h"
#include "sim/virtual_machine.h"

namespace sim {

// card_irq is the card's IRQ output (card::irq()); once wired, it must not
// change after the machine is gone.
void wire_station_lines(virtual_machine& vm, irq_line& card_irq);

} // namespace sim
