#include "card/port.h"
#include "link/link.h"
#include "link/sio.h"

// One character in the transmitter at a time: the next goes out only once
// the last has left, stop bits included.
void link_send(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        port_out(LINK_DATA_PORT, static_cast<std::uint8_t>(*p));
        link_wait_sent();
    }
    port_out(LINK_DATA_PORT, LINK_END_OF_TEXT);
    link_wait_sent();
}
