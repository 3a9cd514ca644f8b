#include "sim/card/card.h"

#include "sim/timing.h"

namespace sim {

card::card(scheduler& s, tracer& trace, const card_config& config)
    : sched(s), tr(trace), fault(config.faults), memory(config.faults.buffer),
      cpu(config.version, config.faults.cpu), firmware(*this),
      network(*this, sim_random::derive(config.seed, 0xCA4D)) {
    st.switches_down = static_cast<std::uint8_t>(config.switches_down & CARD_SWITCH_MASK);
    set_power(config.powered);
}

std::uint8_t card::station_address() const {
    std::uint8_t down = st.switches_down;
    for (const auto& s : fault.switches.stuck) {
        const auto bit = static_cast<std::uint8_t>(1u << ((s.number - 1) & 7u));
        down = static_cast<std::uint8_t>(s.down ? (down | bit) : (down & ~bit));
    }
    return static_cast<std::uint8_t>(down & CARD_SWITCH_MASK);
}

void card::set_switches(std::uint8_t down) {
    down = static_cast<std::uint8_t>(down & CARD_SWITCH_MASK);
    if (down == st.switches_down)
        return;
    st.switches_down = down;
    if (tr.on(trace_device::switches, trace_category::switches))
        tr.emitf(trace_device::switches, trace_category::switches, 0, down, "switches down 0x%02X, address %u",
                 down, station_address());
}

void card::set_power(bool on) {
    if (on == st.powered && st.epoch != 0)
        return;
    ++st.epoch; // whatever was scheduled belongs to the old life
    st.powered = on;
    st.doorbell_taken = 0;
    st.doorbell_high = 0;
    st.byte_busy_until = 0;
    st.irq_pulse = false;
    st.irq_pulse_until = 0;
    st.address = 0;
    if (on) {
        st.doorbell_bytes = 0;
        st.power_on_switches = station_address();
        memory.clear();
        cpu.reset();
    }
    firmware.reset();
    network.reset();
    update_irq();
    if (tr.on(trace_device::card, trace_category::state))
        tr.emit(trace_device::card, trace_category::state, 0, on ? 1u : 0u, on ? "power on" : "power off");
}

void card::at(vtime when, std::function<void()> fn) {
    const std::uint32_t e = st.epoch;
    sched.at(when, [this, e, f = std::move(fn)] {
        if (st.epoch == e && st.powered)
            f();
    });
}

bool card::ready() const {
    if (!st.powered || fault.firmware.never_ready)
        return false;
    if (fault.firmware.first_byte_only && st.doorbell_bytes != 0)
        return false;
    return !firmware.busy() && sched.now() >= st.byte_busy_until;
}

std::uint8_t card::io_read(std::uint16_t port) {
    if (!st.powered)
        return CARD_OPEN_BUS;
    std::uint8_t value = CARD_OPEN_BUS;
    switch (port) {
    case CARD_REG_STATUS:
        value = ready() ? CARD_STATUS_READY : 0x00;
        break;
    case CARD_REG_PEEK:
        value = memory.read(st.address);
        break;
    case CARD_REG_DATA:
        value = memory.read(st.address);
        advance_address();
        break;
    default:
        break; // 0x124 and the odd ports: nothing drives the bus
    }
    if (tr.on(trace_device::card, trace_category::access))
        tr.emit(trace_device::card, trace_category::access, port, value, "in");
    return value;
}

void card::io_write(std::uint16_t port, std::uint8_t value) {
    if (!st.powered)
        return;
    if (tr.on(trace_device::card, trace_category::access))
        tr.emit(trace_device::card, trace_category::access, port, value, "out");
    switch (port) {
    case CARD_REG_ADDR_HI:
        st.address = static_cast<std::uint16_t>((value & 0x0Fu) << 8 | (st.address & 0x00FFu));
        break;
    case CARD_REG_ADDR_LO:
        st.address = static_cast<std::uint16_t>((st.address & 0x0F00u) | value);
        break;
    case CARD_REG_DATA:
        memory.write(st.address, value);
        advance_address();
        break;
    case CARD_REG_DOORBELL:
        take_doorbell_byte(value);
        break;
    default:
        break;
    }
}

void card::take_doorbell_byte(std::uint8_t value) {
    if (!ready()) {
        if (tr.on(trace_device::card, trace_category::command))
            tr.emit(trace_device::card, trace_category::command, CARD_REG_DOORBELL, value,
                    "doorbell byte while not ready: lost");
        return;
    }
    ++st.doorbell_bytes;
    st.byte_busy_until = sched.now() + timing::DOORBELL_BYTE_BUSY;
    switch (st.doorbell_taken) {
    case 0:
        if (value != DOORBELL_START) {
            if (tr.on(trace_device::card, trace_category::command))
                tr.emit(trace_device::card, trace_category::command, CARD_REG_DOORBELL, value,
                        "doorbell byte out of step: dropped");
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
        const auto block = static_cast<std::uint16_t>((st.doorbell_high << 8 | value) & CARD_BUFFER_MASK);
        firmware.doorbell(block);
        break;
    }
    }
}

void card::pulse_irq() {
    st.irq_pulse = true;
    st.irq_pulse_until = sched.now() + timing::FIRMWARE_FRAME_TURNAROUND;
    update_irq();
    at(st.irq_pulse_until, [this] {
        if (sched.now() < st.irq_pulse_until)
            return; // a later delivery holds the line longer
        st.irq_pulse = false;
        update_irq();
    });
}

void card::update_irq() {
    const bool level = st.powered && st.irq_pulse && !fault.network.irq_dead;
    if (level != st.irq_out && tr.on(trace_device::card, trace_category::irq))
        tr.emit(trace_device::card, trace_category::irq, 0, level ? 1u : 0u, level ? "IRQ rises" : "IRQ falls");
    st.irq_out = level;
    irq_out.set(level);
}

bool card::consistent() const {
    if (st.address > CARD_BUFFER_MASK || st.doorbell_taken > 2)
        return false;
    if (!st.powered && (st.doorbell_taken != 0 || firmware.busy() || st.irq_pulse))
        return false;
    const bool level = st.powered && st.irq_pulse && !fault.network.irq_dead;
    return st.irq_out == level && irq_out.level() == level;
}

} // namespace sim
