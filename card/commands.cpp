#include "card/commands.h"

#include "card/port.h"
#include "card/socket_table.h"

std::int16_t own_station = 0;

namespace {

constexpr std::int16_t BLOCK_FILL = 0x00; // the zero bytes of a command block

void put_byte(std::int16_t value) { port_out(card_data_port, value); }

// Addresses and sizes go to the card high byte first.
void put_word(std::uint16_t value) {
    put_byte(static_cast<std::int16_t>(value >> 8));
    put_byte(static_cast<std::int16_t>(value & 0xFF));
}

// The end of every command: doorbell, then the answer in the reply area.
std::int16_t card_finish_command() {
    if (card_ring(sock_cmd) != 0)
        return -1;
    return card_await_reply(sock_reply);
}

} // namespace

std::int16_t card_begin_command(std::int16_t socket, std::int16_t code) {
    select_socket(socket);
    card_set_address(sock_reply);
    put_byte(REPLY_PENDING);
    card_set_address(sock_cmd);
    put_byte(code);
    put_byte(BLOCK_FILL);
    put_word(sock_reply);
    return 0; // the address register now stands at offset 4 of the block
}

std::int16_t card_read_switches() {
    card_begin_command(0, CMD_READ_SWITCHES);
    if (card_ring(sock_cmd) != 0)
        return -1; // the card never took the doorbell: own_station keeps its value
    own_station = card_await_reply(sock_reply);
    return own_station;
}

std::int16_t card_identity() {
    card_begin_command(0, CMD_IDENTITY);
    return card_finish_command();
}

std::int16_t card_poll_station(std::int16_t address) {
    card_begin_command(0, CMD_POLL);
    put_byte(address);
    return card_finish_command();
}

std::int16_t card_read_memory(std::uint16_t address) {
    card_begin_command(0, CMD_MEMORY);
    put_word(address);
    put_byte(MEMORY_READ);
    put_byte(BLOCK_FILL);
    return card_finish_command();
}

std::int16_t card_write_memory(std::uint16_t address, std::int16_t value) {
    card_begin_command(0, CMD_MEMORY);
    put_word(address);
    put_byte(MEMORY_WRITE);
    put_byte(value);
    return card_finish_command();
}

std::int16_t card_open_socket(std::int16_t socket) {
    card_begin_command(socket, CMD_OPEN);
    put_byte(static_cast<std::int16_t>(sock_id));
    put_byte(BLOCK_FILL);
    put_word(sock_data);
    put_word(sock_size);
    put_byte(BLOCK_FILL);
    return card_finish_command();
}

std::int16_t card_close_socket(std::int16_t socket) {
    card_begin_command(socket, CMD_CLOSE);
    put_byte(static_cast<std::int16_t>(sock_id));
    return card_finish_command();
}

std::int16_t card_socket_state(std::int16_t socket) {
    select_socket(socket);
    card_set_address(sock_reply);
    return port_in(card_doorbell_port);
}
