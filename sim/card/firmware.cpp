/*
 * Carries out the commands that the host leaves in the buffer memory. doorbell() copies the block
 * and arms a timer, execute() runs the command when it expires, and answer() writes the status
 * byte and ends it. Polls and transmissions stay open until the network port reports back through
 * poll_over() or transmission_over(). Incoming messages take a path of their own:
 * message_arrived() gives a verdict, and deliver() fills the socket's areas and pulses the
 * interrupt output.
 */
#include "sim/card/firmware.h"

#include <algorithm>

#include "sim/timing.h"

namespace sim {

card_firmware::card_firmware(scheduler& s, tracer& trace, card_buffer& buffer, card_cpu_memory& cpu_memory,
                             const card_switches& switches, network_port& network, const firmware_faults& faults)
    : sched(s), tr(trace), memory(buffer), cpu(cpu_memory), panel(switches), port(network), fault(faults) {}

void card_firmware::power(bool on) {
    // Both timers live in st, so they are cancelled before st is wiped; afterwards the scheduler
    // could not be told which to drop.
    sched.cancel(st.work);
    sched.cancel(st.irq_pulse);
    st = {};
    // Kept for identity(), which reports it in place of the present switches under the
    // identity_stale fault.
    if (on)
        st.power_on_switches = panel.contacts();
    irq_out.set(false);
}

void card_firmware::load(const card_firmware_state& s) {
    st = s;
    // The state carries the timers but not what they do, so each gets its action again here.
    sched.restore(st.work, [this] { execute(); });
    sched.restore(st.irq_pulse, [this] { irq_out.set(false); });
    irq_out.set(irq_level());
}

const char* card_firmware::inconsistency() const {
    // The reverse is allowed: busy without an armed timer is a command waiting for the network.
    if (st.work.armed() && !st.busy)
        return "a command processed that the firmware has not taken";
    if (st.block > CARD_BUFFER_MASK || st.reply > CARD_BUFFER_MASK)
        return "a command block or reply area beyond the buffer";
    if (irq_out.level() != irq_level())
        return "the interrupt output differs from its pulse";
    for (std::size_t i = 0; i < st.sockets.size(); ++i) {
        const receive_socket& s = st.sockets[i];
        if (s.waiting && !s.open)
            return "a socket waits that is not open";
        for (std::size_t j = i + 1; j < st.sockets.size(); ++j)
            if (s.open && st.sockets[j].open && st.sockets[j].id == s.id)
                return "two open sockets with one id";
    }
    return nullptr;
}

void card_firmware::doorbell(std::uint16_t block) {
    st.busy = true;
    st.block = block;
    ++st.commands;
    // The block is copied now, so the host may reuse it while the command runs. The data of a
    // transmission is not part of it and is read only in execute().
    memory.read_block(block, st.command.data(), FW_BLOCK_BYTES);
    // Fixed for the whole command: answer() writes to it even when the network replies much later.
    st.reply = static_cast<std::uint16_t>(operand16(2) & CARD_BUFFER_MASK);
    const vtime work = st.command[0] == FW_CMD_MEMORY ? timing::FIRMWARE_MEMORY_COMMAND : timing::FIRMWARE_COMMAND;
    if (tr.on(trace_device::firmware, trace_category::command))
        tr.emit(trace_device::firmware, trace_kind::firmware_command, block, st.command[0], {.word = st.reply});
    sched.arm(st.work, sched.now() + work, [this] { execute(); });
}

// A fixed identity fault wins over a stale one, and both win over the switch contacts.
std::uint8_t card_firmware::identity() const {
    if (fault.identity)
        return *fault.identity;
    if (fault.identity_stale)
        return st.power_on_switches;
    return panel.contacts();
}

bool card_firmware::silent(std::uint8_t code) const {
    // A firmware that stalls once its address has become 63: the reading that
    // reported it is the last command it answered.
    if (code == FW_CMD_READ_SWITCHES && fault.switches_fail_once_down && st.last_code == FW_CMD_READ_SWITCHES &&
        st.last_status == CARD_SWITCH_MASK)
        return true;
    return std::any_of(fault.silent.begin(), fault.silent.end(),
                       [code](std::uint16_t s) { return s == ANY_COMMAND || s == code; });
}

// Each command that gets a reply ends here, using the st.reply and st.command that doorbell()
// stored. The status goes through memory.write(), so buffer faults can alter what the host sees,
// while last_status keeps the value as given.
void card_firmware::answer(std::uint8_t status) {
    memory.write(st.reply, status);
    st.last_code = st.command[0];
    st.last_status = status;
    st.busy = false;
    if (tr.on(trace_device::firmware, trace_category::command))
        tr.emit(trace_device::firmware, trace_kind::firmware_answer, st.reply, status, {.byte = st.command[0]});
}

void card_firmware::execute() {
    const std::uint8_t code = st.command[0];
    if (silent(code)) {
        // The command is taken and dropped: no action, no reply.
        st.busy = false;
        if (tr.on(trace_device::firmware, trace_category::fault))
            tr.emit(trace_device::firmware, trace_kind::firmware_never_answered, st.reply, code);
        return;
    }
    switch (code) {
    case FW_CMD_IDENTITY:
        answer(identity());
        break;
    case FW_CMD_READ_SWITCHES:
        answer(static_cast<std::uint8_t>(panel.contacts() | fault.switch_high_bits));
        break;
    case FW_CMD_MEMORY: {
        const std::uint16_t address = operand16(4);
        // The access is only traced as unmodelled; it still goes on to the 6801 memory below.
        if (address <= CPU_REGISTERS_LAST && tr.on(trace_device::firmware, trace_category::unmodelled))
            tr.emit(trace_device::firmware, trace_kind::firmware_onchip, address, st.command[6]);
        if (st.command[6] == FW_MEMORY_READ) {
            // The byte read is itself the reply status, with no separate code for success.
            answer(cpu.read(address));
        } else if (st.command[6] == FW_MEMORY_WRITE) {
            cpu.write(address, st.command[7]);
            answer(FW_DONE);
        } else {
            answer(FW_BAD_COMMAND);
        }
        break;
    }
    case FW_CMD_CLOSE:
        answer(close(st.command[4]) ? FW_SOCKET_CLOSED : FW_NO_SUCH_SOCKET);
        break;
    case FW_CMD_OPEN: {
        const std::uint8_t id = st.command[4];
        // The first matching entry decides, and the socket table stays untouched.
        for (const auto& f : fault.open_fails) {
            if (f.id == ANY_SOCKET || f.id == id) {
                answer(f.status);
                return;
            }
        }
        const auto data = static_cast<std::uint16_t>(operand16(6) & CARD_BUFFER_MASK);
        answer(open(id, st.reply, data, operand16(8)));
        break;
    }
    case FW_CMD_POLL:
        // No answer here: busy stays set until poll_over().
        port.poll(st.command[4]);
        break;
    case FW_CMD_TRANSMIT: {
        const auto data = static_cast<std::uint16_t>(operand16(6) & CARD_BUFFER_MASK);
        // A longer request is cut to MAX_DATA, which also keeps the copy within bytes.
        const auto count = std::min<std::uint16_t>(operand16(8), net_frame::MAX_DATA);
        std::array<std::uint8_t, net_frame::MAX_DATA> bytes{};
        // Addresses wrap at the end of the buffer: data 0xFFE with count 4 reads 0xFFE, 0xFFF,
        // 0x000 and 0x001.
        for (std::uint16_t i = 0; i < count; ++i)
            bytes[i] = memory.read(static_cast<std::uint16_t>(data + i));
        // The host supplies this byte just after the status byte of its reply area, the place
        // where deliver() puts it on the receiving side.
        const std::uint8_t source_field = memory.read(static_cast<std::uint16_t>(st.reply + 1));
        // bytes is local to this case, so the port must copy what it keeps beyond the call.
        port.transmit(st.command[11], st.command[4], source_field, bytes.data(), count);
        break;
    }
    default:
        answer(FW_BAD_COMMAND);
        break;
    }
}

// ---- receive sockets ------------------------------------------------------

receive_socket* card_firmware::find(std::uint8_t id) {
    // The open test is needed because a free slot holds an id too, which could equal the one
    // sought.
    for (auto& s : st.sockets)
        if (s.open && s.id == id)
            return &s;
    return nullptr;
}

// An id that is already open keeps its slot and gets new areas and size, so no two open sockets
// share an id. This is also how a socket starts waiting again after a delivery.
std::uint8_t card_firmware::open(std::uint8_t id, std::uint16_t reply, std::uint16_t data, std::uint16_t size) {
    receive_socket* s = find(id);
    if (s == nullptr) {
        for (auto& free : st.sockets) {
            if (!free.open) {
                s = &free;
                break;
            }
        }
    }
    if (s == nullptr)
        return FW_NO_FREE_SOCKET;
    *s = receive_socket{true, true, id, reply, data, size};
    // A socket opened afresh takes again a message that was delivered before.
    if (st.delivered_any && st.delivered_id == id)
        st.delivered_any = false;
    return FW_SOCKET_OPEN;
}

// The record of the last delivery is left alone, so a repeat of that message is still acknowledged
// after the close.
bool card_firmware::close(std::uint8_t id) {
    receive_socket* s = find(id);
    if (s == nullptr)
        return false;
    *s = receive_socket{};
    return true;
}

// ---- what the network port reports ------------------------------------------

void card_firmware::poll_over(bool answered) {
    answer(answered ? FW_STATION_PRESENT : FW_STATION_ABSENT);
}

// Success reports the retries: acknowledged on the first attempt gives 0, on the third 2. This
// needs attempts to be at least 1, as 0 would wrap to 255. Failure puts the attempt count into
// FW_RETRIES_EXCEEDED.
void card_firmware::transmission_over(std::uint8_t attempts, bool acknowledged) {
    const std::uint8_t status =
        acknowledged ? static_cast<std::uint8_t>(attempts - 1) : static_cast<std::uint8_t>(FW_RETRIES_EXCEEDED | attempts);
    if (fault.transmit_status && *fault.transmit_status != status) {
        if (tr.on(trace_device::firmware, trace_category::fault))
            tr.emit(trace_device::firmware, trace_kind::firmware_status_changed, st.reply, *fault.transmit_status,
                    {.byte = status});
        answer(*fault.transmit_status);
        return;
    }
    answer(status);
}

message_verdict card_firmware::message_arrived(const net_frame& message) {
    // Tested before the socket, because delivery ends its waiting and a repeat would otherwise be
    // refused. Only the latest delivery is remembered.
    if (st.delivered_any && st.delivered_from == message.from && st.delivered_sequence == message.sequence &&
        st.delivered_id == message.socket_id)
        return message_verdict::acknowledge; // our ack was lost: the sender tries again
    const receive_socket* s = find(message.socket_id);
    if (s == nullptr || !s->waiting)
        return message_verdict::refuse;
    // The sender is told of success, but nothing is stored: the socket goes on waiting and no
    // delivery is recorded.
    if (std::any_of(fault.never_delivers.begin(), fault.never_delivers.end(),
                    [&](int id) { return id == ANY_SOCKET || id == message.socket_id; })) {
        // On the network's trace, beside the frames it concerns.
        if (tr.on(trace_device::network, trace_category::fault))
            tr.emit(trace_device::network, trace_kind::message_undelivered, message.socket_id, message.count);
        return message_verdict::acknowledge;
    }
    return message_verdict::deliver;
}

void card_firmware::deliver(const net_frame& message) {
    receive_socket* s = find(message.socket_id);
    if (s == nullptr)
        return; // cannot happen: the verdict was given this instant
    // A message longer than the socket's size is cut: 10 bytes into size 8 store 8, and the header
    // reports 8. Size 0 stores no data but still fills the header and raises the interrupt.
    const std::uint16_t stored = std::min(message.count, s->size);
    for (std::uint16_t i = 0; i < stored; ++i)
        memory.write(static_cast<std::uint16_t>(s->data + i), message.data[i]);
    memory.write(static_cast<std::uint16_t>(s->reply + 1), message.source_field);
    // The length goes in high byte first.
    memory.write(static_cast<std::uint16_t>(s->reply + 2), static_cast<std::uint8_t>(stored >> 8));
    memory.write(static_cast<std::uint16_t>(s->reply + 3), static_cast<std::uint8_t>(stored & 0xFF));
    memory.write(s->reply, FW_MESSAGE_READY); // last: the host reads the header once it sees this
    // One message per opening: the socket stays open but refuses further new messages until the
    // host opens it again.
    s->waiting = false;
    st.delivered_any = true;
    st.delivered_from = message.from;
    st.delivered_sequence = message.sequence;
    st.delivered_id = message.socket_id;
    pulse_irq();
}

void card_firmware::pulse_irq() {
    // A later delivery holds the output high for longer: the timer moves.
    sched.arm(st.irq_pulse, sched.now() + timing::FIRMWARE_FRAME_TURNAROUND, [this] { irq_out.set(false); });
    irq_out.set(true);
}

} // namespace sim
