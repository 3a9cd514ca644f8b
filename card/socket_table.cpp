#include "card/socket_table.h"

// Socket 0 is the host's own (commands and transmissions); 1 to 4 receive.
const Socket socket_table[SOCKET_COUNT] = {
    {0x00, 0x040, 0x250, 0xC00, 0x400},
    {0x80, 0x000, 0x050, 0x2D0, 0x130},
    {0x90, 0x010, 0x0D0, 0x400, 0x200},
    {0xA0, 0x020, 0x150, 0x600, 0x200},
    {0xB0, 0x030, 0x1D0, 0x800, 0x400},
};

std::uint16_t sock_id = 0;
std::uint16_t sock_cmd = 0;
std::uint16_t sock_reply = 0;
std::uint16_t sock_data = 0;
std::uint16_t sock_size = 0;

std::int16_t select_socket(std::int16_t n) {
    // Taken unsigned, so a negative number is as far out of the table as 5.
    const auto row = static_cast<std::uint16_t>(n);
    if (row >= static_cast<std::uint16_t>(SOCKET_COUNT))
        return 0;
    sock_id = socket_table[row].id;
    sock_cmd = socket_table[row].cmd;
    sock_reply = socket_table[row].reply;
    sock_data = socket_table[row].data;
    sock_size = socket_table[row].size;
    return 0;
}
