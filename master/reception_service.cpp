#include "card/transfer.h"
#include "master/labels.h"
#include "master/master.h"
#include "master/texts.h"

namespace {
constexpr std::int16_t NO_STATION = 64;
constexpr const char* HELLO_TEXTS[] = {HELLO_SOCKET_1, HELLO_SOCKET_2, HELLO_SOCKET_3, HELLO_SOCKET_4};
constexpr std::int16_t FIRST_SOCKET = 1;
} // namespace

// Request 3: one message to each of the slave's sockets 1 to 4, each sent
// whatever became of the one before.
void serve_reception_test() {
    show_label(ROW_RECEPTION_TEST, LABEL_RECEPTION_TEST, true);

    std::int16_t station = find_station();
    if (station == NO_STATION) {
        show_master_message(MSG_NO_NODE); // the label stays highlighted
        return;
    }
    std::int16_t socket = FIRST_SOCKET;
    for (const char* text : HELLO_TEXTS)
        card_transmit(station, socket++, text);
    draw_master_board();
}
