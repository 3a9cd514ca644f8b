/*
 * Joins the parts of the card behind its ports and keeps them in step through power changes, saves
 * and loads. Doorbell bytes are gathered here until the third completes a block address, which
 * goes to the firmware. The firmware's interrupt output comes back through a callback to
 * update_irq(), which combines it with power and the line fault. inconsistency() checks the rules
 * that tie the parts together.
 */
#include "sim/card/card.h"

#include <cstdio>
#include <cstdlib>

#include "sim/timing.h"

namespace sim {

// Members are built in the order the class declares them: fault comes before the parts that read
// it, and network is handed firmware before firmware is constructed, so the port's constructor
// must not call it.
card::card(scheduler& s, tracer& trace, const card_config& config)
    : sched(s), tr(trace), fault(config.faults), panel(config.switches_down, fault.switches), memory(fault.buffer),
      cpu(config.version, fault.cpu),
      network(s, trace, panel, fault.network, sim_random::derive(config.seed, 0xCA4D), firmware),
      firmware(s, trace, memory, cpu, panel, network, fault.firmware) {
    // The callback holds this, which stays valid because a card can be neither copied nor moved.
    firmware.irq().connect([this](bool) { update_irq(); });
    // Not set_power(): powered starts false, so a card configured off would skip the whole
    // sequence there.
    switch_power(config.powered);
}

void card::set_switches(std::uint8_t down) {
    if (!panel.set(down))
        return;
    if (tr.on(trace_device::switches, trace_category::switches))
        tr.emit(trace_device::switches, trace_kind::card_switches, 0, panel.down(), {.byte = station_address()});
}

void card::set_power(bool on) {
    // Asking for the present state does nothing; otherwise a second switch-on would wipe the
    // buffer of a running card.
    if (on != st.powered)
        switch_power(on);
}

void card::switch_power(bool on) {
    // Set before firmware.power(), because a change of the firmware's output leads to
    // update_irq(), which reads it.
    st.powered = on;
    st.doorbell_taken = 0;
    st.doorbell_high = 0;
    st.byte_busy_until = 0;
    st.address = 0;
    if (on) {
        // This count restarts along with the firmware's own state, as ready() hands it to
        // firmware.listening(). Switching off leaves it, and the buffer, as they were.
        st.doorbell_bytes = 0;
        memory.clear();
        cpu.reset();
    }
    firmware.power(on);
    network.reset();
    update_irq();
    if (tr.on(trace_device::card, trace_category::state))
        tr.emit(trace_device::card, on ? trace_kind::card_power_on : trace_kind::card_power_off, 0, on ? 1u : 0u);
}

void card::net_receive(const net_frame& frame) {
    if (st.powered)
        network.receive(frame);
}

card_image card::save() const {
    // The order must follow the fields of card_image, since they are filled by position.
    return card_image{st, panel.state(), memory.state(), cpu.state(), firmware.state(), network.state()};
}

void card::load(const card_image& image) {
    st = image.card;
    panel.load(image.switches);
    memory.load(image.buffer);
    cpu.load(image.cpu);
    network.load(image.network);
    firmware.load(image.firmware);
    // Copying st does not move the line itself; this call drives it from the loaded parts.
    update_irq();
}

void card::take_doorbell_byte(std::uint8_t value) {
    if (!ready()) {
        if (tr.on(trace_device::card, trace_category::command))
            tr.emit(trace_device::card, trace_kind::card_doorbell_lost, CARD_REG_DOORBELL, value);
        return;
    }
    // Counted, and the busy time started, even when the byte is then dropped for not being
    // DOORBELL_START.
    ++st.doorbell_bytes;
    st.byte_busy_until = sched.now() + timing::DOORBELL_BYTE_BUSY;
    switch (st.doorbell_taken) {
    case 0:
        if (value != DOORBELL_START) {
            if (tr.on(trace_device::card, trace_category::command))
                tr.emit(trace_device::card, trace_kind::card_doorbell_dropped, CARD_REG_DOORBELL, value);
            return;
        }
        st.doorbell_taken = 1;
        break;
    case 1:
        st.doorbell_high = value;
        st.doorbell_taken = 2;
        break;
    default: {
        st.doorbell_taken = 0;
        // Bytes 0x00, 0x12, 0x34 give 0x1234, masked to block 0x234.
        const auto block = static_cast<std::uint16_t>((st.doorbell_high << 8 | value) & CARD_BUFFER_MASK);
        firmware.doorbell(block);
        break;
    }
    }
}

void card::update_irq() {
    const bool level = st.powered && firmware.irq_level() && !fault.irq.dead;
    if (level != st.irq_out && tr.on(trace_device::card, trace_category::irq))
        tr.emit(trace_device::card, level ? trace_kind::card_irq_rises : trace_kind::card_irq_falls, 0, level ? 1u : 0u);
    st.irq_out = level;
    // Driven even when st.irq_out has not changed, so that the line agrees with the state after a
    // load.
    irq_out.set(level);
}

// Returns the first rule found broken, so later ones may be broken too.
const char* card::inconsistency() const {
    if (st.address > CARD_BUFFER_MASK)
        return "the address register holds more than 12 bits";
    if (st.doorbell_taken > 2)
        return "a doorbell past its third byte";
    if (!st.powered && (st.doorbell_taken != 0 || firmware.busy()))
        return "a doorbell or a command in progress on a card switched off";
    if (!st.powered && (!firmware.idle() || !network.idle()))
        return "a timer armed on a card switched off";
    if (firmware.waiting_for_network() != (network.polling() || network.sending()))
        return "the firmware and the network port disagree on a poll or transmission in progress";
    if (const char* why = firmware.inconsistency())
        return why;
    if (const char* why = network.inconsistency())
        return why;
    // The same expression as in update_irq(); the two must change together.
    const bool level = st.powered && firmware.irq_level() && !fault.irq.dead;
    if (st.irq_out != level || irq_out.level() != level)
        return "the IRQ line is not what the power, the firmware's output and the line give";
    return nullptr;
}

void card::check_after_write(std::uint16_t port, std::uint8_t value) const {
    const char* why = inconsistency();
    if (why == nullptr)
        return;
    std::fprintf(stderr, "card: inconsistent after out(0x%03X, 0x%02X): %s\n  %s\n  %s\n  %s\n", port, value, why,
                 dump_state(st).c_str(), dump_state(firmware.state()).c_str(), dump_state(network.state()).c_str());
    std::abort();
}

} // namespace sim
