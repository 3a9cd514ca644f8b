#include "card/commands.h"
#include "card/transfer.h"
#include "console/board.h"
#include "console/terminal.h"
#include "link/link.h"
#include "machine/interrupt_handler.h"
#include "machine/machine.h"
#include "slave/slave.h"
#include "slave/texts.h"

std::int16_t peer_station = 0;

namespace {

constexpr std::int16_t NETWORK_ADDRESSES = 64;
constexpr std::int16_t TEST_SOCKET = 1;
constexpr std::int16_t FIRST_RECEIVE_SOCKET = 1;
constexpr std::int16_t LAST_RECEIVE_SOCKET = 4;

// The master's interrupt service waits 3000 steps, searches and transmits
// inside this window.
constexpr int INTERRUPT_WAITS = 8;
constexpr std::int16_t INTERRUPT_WAIT = 10000;
// Lets the master open its receive socket before the message goes out.
constexpr std::int16_t TRANSMIT_DELAY = 5000;
constexpr std::int16_t ANSWER_LENGTH = 3;
constexpr std::int16_t SOCKET_POLL_LIMIT = 20000;

// The bound on the wait for the master's answer, in reads of the link's RR0.
// The master's slowest answer (1001 reads of its card, 6000 delay steps,
// then 16 characters at 9600 baud) takes under 80 ms on the reference
// machine, some 2000 polls at about 40 us a read; a hundred thousand polls is
// about four seconds, fifty times that, and short enough that an operator
// with an unplugged cable is not left looking at " testing ...." for long.
constexpr std::int32_t ANSWER_POLL_LIMIT = 100000;

} // namespace

// Exactly one address may answer present, the station's own included: the master.
std::int16_t test_network_echo() {
    show_status(ROW_NETWORK_ECHO, STATUS_TESTING);
    std::int16_t present = 0;
    std::int16_t found = 0;
    for (std::int16_t address = 0; address < NETWORK_ADDRESSES; ++address) {
        if (card_poll_station(address) == REPLY_STATION_PRESENT) {
            ++present;
            found = address;
        }
    }
    if (present == 1) {
        mark_passed(ROW_NETWORK_ECHO);
        peer_station = found;
        return 0;
    }
    mark_failed(ROW_NETWORK_ECHO);
    show_message(0, present > 1 ? MSG_MULTIPLE_STATIONS : MSG_NO_STATION);
    return -1;
}

// The flag is cleared while the card line is masked and read after it is
// masked again; interrupt_seen is volatile, so the read goes to memory.
std::int16_t test_interrupt() {
    show_status(ROW_INTERRUPT, STATUS_TESTING);
    set_vector(card_interrupt_handler, CARD_VECTOR);
    interrupt_seen = 0;
    link_send(LINK_ATTENTION);
    card_open_socket(TEST_SOCKET); // ready before the master is asked to send
    link_send(LINK_REQUEST_INTERRUPT);
    card_irq_toggle();
    for (int i = 0; i < INTERRUPT_WAITS; ++i)
        delay_loop(INTERRUPT_WAIT);
    machine_setup(); // masks the card line again
    if (interrupt_seen != 0)
        mark_passed(ROW_INTERRUPT);
    else
        mark_failed(ROW_INTERRUPT);
    return 0;
}

// The master's answer is judged by its length alone.
std::int16_t test_transmission() {
    show_status(ROW_TRANSMISSION, STATUS_TESTING);
    link_send(LINK_ATTENTION);
    link_send(LINK_REQUEST_TRANSMISSION);
    delay_loop(TRANSMIT_DELAY);

    std::int16_t status = card_transmit(peer_station, TEST_SOCKET, TEST_MESSAGE);
    if (status >= TRANSMIT_RETRIES_EXCEEDED) { // -1 is below it
        mark_failed(ROW_TRANSMISSION);
        show_message(0, MSG_RETRY_EXCEEDED);
        return -1;
    }

    std::int16_t length = link_receive_within(ANSWER_POLL_LIMIT);
    if (length < 0) {
        mark_failed(ROW_TRANSMISSION);
        show_message(0, MSG_NO_ANSWER);
        return -1;
    }
    if (length != ANSWER_LENGTH) {
        mark_failed(ROW_TRANSMISSION);
        show_message(0, MSG_DATA_ERRORS);
        return -1;
    }
    mark_passed(ROW_TRANSMISSION);
    return 0;
}

// Only socket 1 is watched; the others are collected right after it.
std::int16_t test_reception() {
    show_status(ROW_RECEPTION, STATUS_TESTING);
    for (std::int16_t socket = FIRST_RECEIVE_SOCKET; socket <= LAST_RECEIVE_SOCKET; ++socket) {
        if (card_open_socket(socket) != REPLY_SOCKET_OPEN) {
            mark_failed(ROW_RECEPTION);
            show_message(0, MSG_SOCKET_SETUP);
            return -1;
        }
    }
    link_send(LINK_ATTENTION);
    link_send(LINK_REQUEST_RECEPTION);

    std::int16_t rereads = 0;
    while (card_socket_state(TEST_SOCKET) != REPLY_MESSAGE_READY) {
        if (++rereads > SOCKET_POLL_LIMIT) {
            mark_failed(ROW_RECEPTION);
            show_message(0, MSG_MESSAGE_TIMEOUT);
            return -1;
        }
    }

    for (std::int16_t socket = FIRST_RECEIVE_SOCKET; socket <= LAST_RECEIVE_SOCKET; ++socket) {
        if (card_receive(socket) < 0) {
            mark_failed(ROW_RECEPTION);
            show_message(0, MSG_RECEIVE_FAILED);
            return -1;
        }
    }
    mark_passed(ROW_RECEPTION);
    return 0;
}
