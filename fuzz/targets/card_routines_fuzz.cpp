// The kit's card interface (card/) against a card that answers anything:
// the command set and the message transfer called in any order with any
// arguments, on the bench's card model whose every answer the input may
// change. Beyond the rules every kit program keeps with its hardware
// (fuzz/kit/kit_world.h), each routine gives what it promises: a reply
// status is the byte the card answered or -1, the switch reading is kept in
// own_station exactly when the card took the doorbell, a socket state is the
// byte read, a text too long for socket 0 is refused before the card is
// touched, a collected message is in its socket's buffer with its NUL, and
// a socket number outside 0 to 4 selects nothing (and leaves the socket
// selected before it current).
//
// Input: the setup and the calls from the back, the card's answers from the front.
#include <cstdint>
#include <cstring>
#include <string>

#include "card/commands.h"
#include "card/socket_table.h"
#include "card/transfer.h"
#include "fuzz/kit/kit_console.h"
#include "fuzz/kit/kit_world.h"
#include "fuzz/support/finding.h"
#include "fuzz/support/fuzz_input.h"
#include "slave/receive_buffers.h"

namespace {

const std::string TOO_LONG(1025, 'x'); // one more than socket 0's data area holds
const char* const TEXTS[] = {"abcdefghijklmnopqrstuvwxyz", "", "Hello there chan four !", TOO_LONG.c_str()};

std::int16_t socket_number(fuzz_input& in) { return static_cast<std::int16_t>(static_cast<int>(in.back_pick(9)) - 2); }

void check_reply(const char* routine, std::int16_t r, const kit_world& w, unsigned rung_before) {
    FUZZ_REQUIRE(r >= -1 && r <= 255, "%s gave %d", routine, r);
    if (r != -1) {
        FUZZ_REQUIRE(w.doorbells() == rung_before + 1, "%s gave %d without ringing the doorbell whole", routine, r);
        FUZZ_REQUIRE(r == w.last_reply_read(), "%s gave 0x%02X, the card's reply read was 0x%02X", routine, r,
                     w.last_reply_read());
    }
}

void call(fuzz_input& in, kit_world& w) {
    const unsigned rung = w.doorbells();
    const std::size_t accesses = w.machine().log().size();
    switch (in.back_pick(11)) {
    case 0: {
        const std::int16_t before = own_station;
        const std::int16_t r = card_read_switches();
        FUZZ_REQUIRE(r >= -1 && r <= 255, "card_read_switches gave %d", r);
        if (w.doorbells() == rung)
            FUZZ_REQUIRE(r == -1 && own_station == before, "card_read_switches gave %d and own_station %d with no doorbell rung",
                         r, own_station);
        else
            FUZZ_REQUIRE(own_station == r, "card_read_switches gave %d but left own_station %d", r, own_station);
        break;
    }
    case 1:
        check_reply("card_identity", card_identity(), w, rung);
        break;
    case 2:
        check_reply("card_poll_station", card_poll_station(static_cast<std::int16_t>(in.back_byte())), w, rung);
        break;
    case 3:
        check_reply("card_read_memory", card_read_memory(static_cast<std::uint16_t>(in.back_byte() << 8 | in.back_byte())),
                    w, rung);
        break;
    case 4:
        check_reply("card_write_memory",
                    card_write_memory(static_cast<std::uint16_t>(in.back_byte() << 8 | in.back_byte()), in.back_byte()), w,
                    rung);
        break;
    case 5:
        check_reply("card_open_socket", card_open_socket(socket_number(in)), w, rung);
        break;
    case 6:
        check_reply("card_close_socket", card_close_socket(socket_number(in)), w, rung);
        break;
    case 7: {
        const std::int16_t r = card_socket_state(socket_number(in));
        FUZZ_REQUIRE(r >= 0 && r <= 255 && r == w.last_reply_read(), "card_socket_state gave %d, the byte read was 0x%02X",
                     r, w.last_reply_read());
        break;
    }
    case 8: {
        const char* text = TEXTS[in.back_pick(std::size(TEXTS))];
        const std::int16_t r = card_transmit(static_cast<std::int16_t>(in.back_byte()), socket_number(in), text);
        if (text == TOO_LONG.c_str())
            FUZZ_REQUIRE(r == -1 && w.machine().log().size() == accesses,
                         "card_transmit of a text too long for socket 0 gave %d after %zu accesses", r,
                         w.machine().log().size() - accesses);
        else
            check_reply("card_transmit", r, w, rung);
        break;
    }
    case 9: {
        const std::int16_t socket = socket_number(in);
        const std::int16_t r = card_receive(socket);
        FUZZ_REQUIRE(r >= -1 && r <= 255, "card_receive gave %d", r);
        if (r >= 0) {
            FUZZ_REQUIRE(socket >= 0 && socket < SLAVE_RX_SOCKETS, "card_receive collected into socket %d", socket);
            FUZZ_REQUIRE(std::memchr(rx_buffer[socket], 0, SLAVE_RX_BYTES) != nullptr,
                         "the message collected in socket %d has no NUL after it", socket);
        }
        break;
    }
    default: {
        const Socket before{sock_id, sock_cmd, sock_reply, sock_data, sock_size};
        const std::int16_t n = static_cast<std::int16_t>(static_cast<std::int8_t>(in.back_byte()));
        select_socket(n);
        if (n < 0 || n >= SOCKET_COUNT)
            FUZZ_REQUIRE(sock_id == before.id && sock_cmd == before.cmd && sock_reply == before.reply &&
                             sock_data == before.data && sock_size == before.size,
                         "select_socket(%d) changed the current socket", n);
        else
            FUZZ_REQUIRE(sock_cmd == socket_table[n].cmd && sock_reply == socket_table[n].reply,
                         "select_socket(%d) did not select it", n);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input in(data, size);
    const kit_setup setup = read_kit_setup(in);
    reset_kit_variables();
    std::memset(rx_buffer, 0, sizeof rx_buffer);
    kit_console_start();
    kit_world w(in, setup);
    // As in both programs, whose first command selects socket 0: until a
    // socket has been selected the current one is all zero, and a command
    // there would name no socket of the buffer map.
    select_socket(0);
    try {
        while (!in.spent())
            call(in, w);
    } catch (const kit_input_spent&) {
    }
    w.finish();
    return 0;
}
