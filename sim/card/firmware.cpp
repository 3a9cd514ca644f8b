#include "sim/card/firmware.h"

#include <algorithm>

#include "sim/card/card.h"
#include "sim/timing.h"

namespace sim {

void card_firmware::doorbell(std::uint16_t block) {
    st.busy = true;
    st.block = block;
    ++st.commands;
    for (std::size_t i = 0; i < FW_BLOCK_BYTES; ++i)
        st.command[i] = c.buffer().read(static_cast<std::uint16_t>(block + i));
    st.reply = static_cast<std::uint16_t>(operand16(2) & CARD_BUFFER_MASK);
    const vtime work = st.command[0] == FW_CMD_MEMORY ? timing::FIRMWARE_MEMORY_COMMAND : timing::FIRMWARE_COMMAND;
    if (c.trace().on(trace_device::firmware, trace_category::command))
        c.trace().emitf(trace_device::firmware, trace_category::command, block, st.command[0],
                        "command 0x%02X at 0x%03X, reply to 0x%03X", st.command[0], block, st.reply);
    c.at(c.clock().now() + work, [this] { execute(); });
}

std::uint8_t card_firmware::identity() const {
    const firmware_faults& f = c.faults().firmware;
    if (f.identity)
        return *f.identity;
    if (f.identity_stale)
        return c.state().power_on_switches;
    return c.station_address();
}

bool card_firmware::silent(std::uint8_t code) const {
    // A firmware that stalls once its address has become 63: the reading that
    // reported it is the last command it answered.
    if (code == FW_CMD_READ_SWITCHES && c.faults().firmware.switches_fail_once_down &&
        st.last_code == FW_CMD_READ_SWITCHES && st.last_status == CARD_SWITCH_MASK)
        return true;
    const auto& codes = c.faults().firmware.silent;
    return std::any_of(codes.begin(), codes.end(),
                       [code](std::uint16_t s) { return s == ANY_COMMAND || s == code; });
}

void card_firmware::answer(std::uint8_t status) {
    c.buffer().write(st.reply, status);
    st.last_code = st.command[0];
    st.last_status = status;
    st.busy = false;
    if (c.trace().on(trace_device::firmware, trace_category::command))
        c.trace().emitf(trace_device::firmware, trace_category::command, st.reply, status,
                        "command 0x%02X answered 0x%02X", st.command[0], status);
}

void card_firmware::execute() {
    const std::uint8_t code = st.command[0];
    if (silent(code)) {
        // The command is taken and dropped: no action, no reply.
        st.busy = false;
        if (c.trace().on(trace_device::firmware, trace_category::fault))
            c.trace().emit(trace_device::firmware, trace_category::fault, st.reply, code, "command never answered");
        return;
    }
    card_network& net = c.network_side();
    switch (code) {
    case FW_CMD_IDENTITY:
        answer(identity());
        break;
    case FW_CMD_READ_SWITCHES:
        answer(c.station_address());
        break;
    case FW_CMD_MEMORY: {
        const std::uint16_t address = operand16(4);
        if (st.command[6] == FW_MEMORY_READ) {
            answer(c.cpu_memory().read(address));
        } else if (st.command[6] == FW_MEMORY_WRITE) {
            c.cpu_memory().write(address, st.command[7]);
            answer(FW_DONE);
        } else {
            answer(FW_BAD_COMMAND);
        }
        break;
    }
    case FW_CMD_CLOSE:
        answer(net.close(st.command[4]) ? FW_SOCKET_CLOSED : FW_NO_SUCH_SOCKET);
        break;
    case FW_CMD_OPEN: {
        const std::uint8_t id = st.command[4];
        for (const auto& f : c.faults().network.open_fails) {
            if (f.id == ANY_SOCKET || f.id == id) {
                answer(f.status);
                return;
            }
        }
        const auto data = static_cast<std::uint16_t>(operand16(6) & CARD_BUFFER_MASK);
        answer(net.open(id, st.reply, data, operand16(8)));
        break;
    }
    case FW_CMD_POLL:
        net.poll(st.command[4], [this](bool present) { answer(present ? FW_STATION_PRESENT : FW_STATION_ABSENT); });
        break;
    case FW_CMD_TRANSMIT: {
        const auto data = static_cast<std::uint16_t>(operand16(6) & CARD_BUFFER_MASK);
        const auto count = std::min<std::uint16_t>(operand16(8), net_frame::MAX_DATA);
        std::array<std::uint8_t, net_frame::MAX_DATA> bytes{};
        for (std::uint16_t i = 0; i < count; ++i)
            bytes[i] = c.buffer().read(static_cast<std::uint16_t>(data + i));
        const std::uint8_t source_field = c.buffer().read(static_cast<std::uint16_t>(st.reply + 1));
        net.transmit(st.command[11], st.command[4], source_field, bytes.data(), count,
                     [this](std::uint8_t status) { answer(status); });
        break;
    }
    default:
        answer(FW_BAD_COMMAND);
        break;
    }
}

} // namespace sim
