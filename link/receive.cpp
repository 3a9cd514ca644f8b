#include "card/port.h"
#include "link/link.h"
#include "link/sio.h"

std::uint8_t link_buffer[LINK_BUFFER_SIZE];

namespace {

constexpr std::int16_t TIMED_OUT = -1;

// Reads RR0 without writing a pointer first: between link operations the
// pointer stands at 0. Characters past index 95 overwrite index 95, so the
// 0x00 of an overlong text lands there. Receive errors are not looked at.
// With bounded set, gives up after polls reads of RR0 that found nothing.
std::int16_t receive_text(bool bounded, std::int32_t polls) {
    std::int16_t i = 0;
    std::int32_t empty_polls = 0;
    for (;;) {
        while ((port_in(LINK_CONTROL_PORT) & SIO_RR0_RX_CHARACTER_AVAILABLE) == 0) {
            if (bounded && ++empty_polls >= polls)
                return TIMED_OUT;
        }
        auto ch = static_cast<std::uint8_t>(port_in(LINK_DATA_PORT));
        link_buffer[i] = ch;
        if (ch == LINK_END_OF_TEXT)
            return i;
        if (i < LINK_TEXT_MAX)
            ++i;
    }
}

} // namespace

std::int16_t link_receive() { return receive_text(false, 0); }

std::int16_t link_receive_within(std::int32_t polls) { return receive_text(true, polls); }
