#include "card/transfer.h"
#include "console/terminal.h"
#include "master/labels.h"
#include "master/master.h"
#include "master/texts.h"

namespace {
constexpr std::int16_t NO_STATION = 64;
constexpr std::int16_t TARGET_SOCKET = 1;
// Gives the slave time to unmask its card line.
constexpr std::int16_t BEFORE_SEARCH_DELAY = 3000;
} // namespace

// Request 1: one message to the slave's socket 1, whose delivery raises the
// slave's card interrupt. The transmission's status is not looked at.
void serve_interrupt_test() {
    draw_master_board();
    show_label(ROW_IDLE, LABEL_IDLE, false);
    show_label(ROW_INTERRUPT_TEST, LABEL_INTERRUPT_TEST, true);
    delay_loop(BEFORE_SEARCH_DELAY);

    std::int16_t station = find_station();
    if (station == NO_STATION) {
        show_master_message(MSG_NO_NODE); // the label stays highlighted
        return;
    }
    card_transmit(station, TARGET_SOCKET, HELLO_INTERRUPT);
    show_label(ROW_INTERRUPT_TEST, LABEL_INTERRUPT_TEST, false);
}
