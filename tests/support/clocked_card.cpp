/*
 * Charges each port access and delay step to a virtual clock, then decides whether the card double
 * may be heard yet. While a busy or reply time is still running, reads get not ready or pending
 * from here; the rest goes to the card double. The third doorbell byte starts the reply time, so
 * later data port reads depend on it.
 */
#include "tests/support/clocked_card.h"

#include "sim/timing.h"

namespace {

constexpr std::uint16_t STATUS_PORT = 0x120;
constexpr std::uint16_t DOORBELL_PORT = 0x122;
constexpr std::uint8_t NOT_READY = 0x00;
constexpr std::uint8_t PENDING = 0xFF;

} // namespace

bool clocked_card::port_in(std::uint16_t port, std::uint8_t& value) {
    clock += sim::timing::PORT_ACCESS;
    if (port == STATUS_PORT && clock < busy_until) {
        value = NOT_READY;
        return true;
    }
    if (port == DOORBELL_PORT && inner.address == pending_reply && clock < reply_due) {
        value = PENDING;
        return true;
    }
    return inner.port_in(port, value);
}

bool clocked_card::port_out(std::uint16_t port, std::uint8_t value) {
    clock += sim::timing::PORT_ACCESS;
    if (port != DOORBELL_PORT)
        return inner.port_out(port, value);
    // The busy card loses the byte, as the card model does.
    if (clock < busy_until)
        return true;
    busy_until = clock + sim::timing::DOORBELL_BYTE_BUSY;
    if (++doorbell_bytes < 3) {
        if (doorbell_bytes == 2)
            doorbell_high = value; // the first byte is the doorbell's lead, 0x00
        return inner.port_out(port, value);
    }
    doorbell_bytes = 0;
    const auto block = static_cast<std::uint16_t>(((doorbell_high << 8) | value) & 0xFFF);
    // Read before the third byte is passed on, because the card double answers as soon as it takes
    // it.
    const std::uint8_t code = inner.buffer[block];
    const std::uint8_t reply_high = inner.buffer[(block + 2) & 0xFFF];
    const std::uint8_t reply_low = inner.buffer[(block + 3) & 0xFFF];
    pending_reply = static_cast<std::uint16_t>(((reply_high << 8) | reply_low) & 0xFFF);
    const sim::vtime after = answer_time ? answer_time(block) : sim::timing::FIRMWARE_COMMAND;
    // NEVER is the largest vtime, so adding it to the clock would overflow.
    reply_due = after == NEVER ? NEVER : clock + after;
    commands.push_back({code, clock});
    return inner.port_out(port, value);
}

void clocked_card::delay_step() {
    clock += sim::timing::DELAY_STEP;
    inner.delay_step();
}
