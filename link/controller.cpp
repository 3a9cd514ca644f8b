#include "card/port.h"
#include "link/link.h"
#include "link/sio.h"

namespace {

// Reset, then the registers in the order the channel wants them; the last
// byte goes to WR1, which leaves the register pointer at 0.
constexpr std::uint8_t LINK_INIT_BYTES[] = {
    SIO_WR0_CHANNEL_RESET,
    SIO_POINTER_4, SIO_WR4_ASYNC_X16,
    SIO_POINTER_5, SIO_WR5_TX_8_BITS_ON,
    SIO_POINTER_3, SIO_WR3_RX_8_BITS_ON,
    SIO_POINTER_1, SIO_WR1_NO_INTERRUPTS,
};

} // namespace

void link_init() {
    for (std::uint8_t byte : LINK_INIT_BYTES)
        port_out(LINK_CONTROL_PORT, byte);
}

// The pointer is written afresh before every read of RR1; the read itself
// returns the pointer to 0.
void link_wait_sent() {
    for (;;) {
        port_out(LINK_CONTROL_PORT, SIO_POINTER_1);
        if ((port_in(LINK_CONTROL_PORT) & SIO_RR1_ALL_SENT) != 0)
            return;
    }
}
