#pragma once
// The card double on the host's clock, for finding out what the card
// routines cost in virtual time when they run on a scripted machine. The
// clock moves as the virtual machine's does: timing::PORT_ACCESS for every
// port access the host makes and timing::DELAY_STEP for every delay step,
// charged before the access. On that clock the card keeps the two times a
// host can see:
//   - after each doorbell byte the status port (0x120) reads not ready for
//     timing::DOORBELL_BYTE_BUSY;
//   - a command's reply status reads pending (0xFF) through 0x122 until the
//     firmware's time for that command (answer_time) has passed since the
//     third doorbell byte; then it reads card_double's answer.
// Everything else, and every answer, is card_double's. Attach it to the
// machine before any other device so that it sees every port access; a port
// read the machine answers from a script does not reach it.
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/scripted_machine.h"
#include "sim/clock.h"
#include "tests/support/card_double.h"

class clocked_card : public scripted_device {
public:
    static constexpr sim::vtime NEVER = std::numeric_limits<sim::vtime>::max();

    struct rung_command {
        std::uint8_t code;
        sim::vtime at; // the instant of its third doorbell byte
    };

    explicit clocked_card(card_double& firmware) : inner(firmware) {}

    // How long after the third doorbell byte the firmware answers the
    // command block at this buffer address (card_double's buffer holds it);
    // NEVER leaves the reply pending for good. Unset: timing::FIRMWARE_COMMAND.
    std::function<sim::vtime(std::uint16_t block)> answer_time;

    sim::vtime now() const { return clock; }
    // Every command rung, in order.
    const std::vector<rung_command>& rung() const { return commands; }

    bool port_in(std::uint16_t port, std::uint8_t& value) override;
    bool port_out(std::uint16_t port, std::uint8_t value) override;
    void delay_step() override;

private:
    card_double& inner;
    sim::vtime clock = 0;
    sim::vtime busy_until = 0;
    int doorbell_bytes = 0;
    std::uint8_t doorbell_high = 0;
    std::uint16_t pending_reply = 0;
    sim::vtime reply_due = 0;
    std::vector<rung_command> commands;
};
