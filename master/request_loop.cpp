#include "link/link.h"
#include "machine/machine.h"
#include "master/master.h"

namespace {
constexpr std::int16_t REQUEST_INTERRUPT = 1;
constexpr std::int16_t REQUEST_TRANSMISSION = 2;
constexpr std::int16_t REQUEST_RECEPTION = 3;
} // namespace

// Waits without limit: waiting here is the master's idle state.
std::int16_t read_request() {
    std::int16_t length = link_receive();
    return link_request_number(length, link_buffer);
}

// One service per request; no request is read while a service runs.
void master_main(int, char**) {
    draw_master_board();
    machine_setup();
    link_init();
    for (;;) {
        switch (read_request()) {
        case REQUEST_INTERRUPT:
            serve_interrupt_test();
            break;
        case REQUEST_TRANSMISSION:
            serve_transmission_test();
            break;
        case REQUEST_RECEPTION:
            serve_reception_test();
            break;
        default: // "XXX", requests 4 and 5 and anything else start nothing
            break;
        }
    }
}
