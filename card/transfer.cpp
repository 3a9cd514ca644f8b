#include "card/transfer.h"

#include "card/commands.h"
#include "card/port.h"
#include "card/socket_table.h"

namespace {

constexpr std::int16_t BLOCK_FILL = 0x00;
constexpr std::int16_t HOST_SOCKET = 0;
constexpr std::int16_t SOCKET_ID_BASE = 0x70; // a receive socket's id is 0x70 + 16 x its number
constexpr std::int16_t SOCKET_ID_STEP = 16;
constexpr std::int16_t FIRST_WRONG_STATE = 0x01; // states 0x01..0xFD mean no message is coming
constexpr std::int16_t LAST_WRONG_STATE = 0xFD;

void put_byte(std::int16_t value) { port_out(card_data_port, value); }

void put_word(std::uint16_t value) {
    put_byte(static_cast<std::int16_t>(value >> 8));
    put_byte(static_cast<std::int16_t>(value & 0xFF));
}

std::int16_t get_byte() { return port_in(card_data_port); }

} // namespace

std::int16_t card_transmit(std::int16_t station, std::int16_t socket, const char* text) {
    const auto destination = static_cast<std::int16_t>((SOCKET_ID_BASE + SOCKET_ID_STEP * socket) & 0xFF);
    select_socket(HOST_SOCKET);

    // A text longer than socket 0's data area is refused before anything
    // reaches the card: cutting it would send a different message and report
    // it sent, and writing it whole would run over into nothing the card owns.
    std::uint16_t count = 0;
    while (text[count] != '\0') {
        if (count == sock_size)
            return -1;
        ++count;
    }

    card_set_address(sock_data);
    for (std::uint16_t i = 0; i < count; ++i)
        put_byte(static_cast<std::int16_t>(static_cast<unsigned char>(text[i])));

    card_set_address(sock_reply);
    put_byte(REPLY_PENDING);
    put_byte(own_station); // low 8 bits: -1 after a failed switch read goes as 0xFF
    put_word(count);

    card_set_address(sock_cmd);
    put_byte(CMD_TRANSMIT);
    put_byte(BLOCK_FILL);
    put_word(sock_reply);
    put_byte(destination);
    put_byte(BLOCK_FILL);
    put_word(sock_data);
    put_word(count);
    put_byte(BLOCK_FILL);
    put_byte(station);

    if (card_ring(sock_cmd) != 0)
        return -1;
    return card_await_reply(sock_reply);
}

std::int16_t card_receive(std::int16_t socket) {
    // A socket this program keeps no buffer for has nowhere to collect into.
    if (socket < 0 || socket >= rx_layout.sockets)
        return -1;

    select_socket(socket);
    card_set_address(sock_reply);
    const std::int16_t first = port_in(card_doorbell_port);
    if (first >= FIRST_WRONG_STATE && first <= LAST_WRONG_STATE)
        return -1;

    bool ready = false;
    for (std::int16_t i = 0; i < CARD_WAIT_LIMIT && !ready; ++i)
        ready = port_in(card_doorbell_port) == REPLY_MESSAGE_READY;
    if (!ready)
        return -1;

    // The polling reads left the address register on the reply area's first byte.
    get_byte(); // the status, already seen
    const std::int16_t source = get_byte();
    const std::int16_t count_high = get_byte();
    const std::int16_t count_low = get_byte();
    const auto count = static_cast<std::uint16_t>(count_high * 256 + count_low);

    // A count larger than the buffer (the card claims more than this program
    // can hold) fails the collection as a whole, with the buffer untouched:
    // a truncated message would be reported as collected, and the whole one
    // would be written past the buffer.
    const auto room = static_cast<std::uint16_t>(rx_layout.bytes_each - (rx_layout.nul_terminated ? 1 : 0));
    if (count > room)
        return -1;

    std::uint8_t* buffer = rx_layout.first + static_cast<std::uint16_t>(socket) * rx_layout.bytes_each;
    card_set_address(sock_data);
    for (std::uint16_t i = 0; i < count; ++i)
        buffer[i] = static_cast<std::uint8_t>(get_byte());
    if (rx_layout.nul_terminated)
        buffer[count] = 0;
    return source;
}
