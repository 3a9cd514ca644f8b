#pragma once
// The slave's card interrupt handler, entered through CARD_VECTOR: it sends
// the end of interrupt and sets interrupt_seen, nothing more.
void card_interrupt_handler();
