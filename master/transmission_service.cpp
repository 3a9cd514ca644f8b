#include <cstdio>
#include <cstring>

#include "card/commands.h"
#include "card/transfer.h"
#include "console/terminal.h"
#include "link/link.h"
#include "master/labels.h"
#include "master/master.h"
#include "master/receive_buffers.h"
#include "master/texts.h"

namespace {

constexpr std::int16_t RECEIVE_SOCKET = 1;
constexpr std::int16_t EXPECTED_LENGTH = 26;
constexpr std::int16_t NOTHING_DELAY = 6000;
constexpr std::int16_t ANSWER_DELAY = 4000;
// Room for the fixed part of the data error text with its NUL.
constexpr std::size_t DATA_ERROR_SIZE = sizeof MSG_DATA_ERROR_FORMAT + 8;

// The index in decimal, the letter expected, then the byte that came,
// written as it is whatever its value.
void show_data_error(std::int16_t index, std::uint8_t received) {
    char text[DATA_ERROR_SIZE];
    std::snprintf(text, sizeof text, MSG_DATA_ERROR_FORMAT, static_cast<int>(index),
                  static_cast<int>(EXPECTED_MESSAGE[index]));
    show_master_message(text);
    std::fputc(received, stdout);
    std::fputc('\n', stdout);
}

} // namespace

// Request 2: collect the slave's message on socket 1, compare it with the
// alphabet and answer on the link.
void serve_transmission_test() {
    show_label(ROW_TRANSMISSION_TEST, LABEL_TRANSMISSION_TEST, true);
    card_open_socket(RECEIVE_SOCKET); // not looked at: the receive decides

    // The receive adds no terminator and the comparison runs over 26 bytes:
    // left over from an earlier message, the alphabet would let a short
    // message pass. Cleared, a short message fails at its first missing byte.
    std::memset(rx_buffer[RECEIVE_SOCKET], 0, sizeof rx_buffer[RECEIVE_SOCKET]);

    if (card_receive(RECEIVE_SOCKET) < 0) {
        show_master_message(MSG_GET_TIMED_OUT);
        delay_loop(NOTHING_DELAY);
        link_send(ANSWER_NOTHING);
        return; // the label stays highlighted
    }

    for (std::int16_t i = 0; i < EXPECTED_LENGTH; ++i) {
        std::uint8_t received = rx_buffer[RECEIVE_SOCKET][i];
        if (received != static_cast<std::uint8_t>(EXPECTED_MESSAGE[i])) {
            show_data_error(i, received);
            delay_loop(ANSWER_DELAY);
            link_send(ANSWER_MISMATCH);
            return; // the label stays highlighted
        }
    }

    delay_loop(ANSWER_DELAY);
    link_send(ANSWER_YES); // the answer goes out before the label is restored
    show_label(ROW_TRANSMISSION_TEST, LABEL_TRANSMISSION_TEST, false);
}
