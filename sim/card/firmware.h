#pragma once
// The card's firmware, as a behavioural model: what the 6801 does with a
// command block once the doorbell has named it.
//
// At the third doorbell byte the firmware reads the 12-byte command block
// from buffer memory; after its processing time (FIRMWARE_COMMAND, or
// FIRMWARE_MEMORY_COMMAND for a memory command) it acts on it and writes the
// reply status into the reply area the block names (bytes 2-3). A poll or a
// transmission then waits for the network; its reply follows the answer.
// The card is not ready for a new doorbell until the reply is written.
//
// Commands (byte 0 of the block) and their replies:
//   CMD_IDENTITY       0x01  the station address the firmware is using (the switches, live)
//   CMD_POLL           0x02  [4] address: FW_STATION_PRESENT 0xC0 when a station
//                            answers within NET_POLL_TIMEOUT, else FW_STATION_ABSENT.
//                            The card never polls its own address onto the network:
//                            that poll ends as one that nobody answers.
//   CMD_MEMORY         0x08  [4][5] 6801 address, [6] 0x00 read / 0xFF write, [7] value:
//                            read answers the byte (so 0xFF cannot be answered),
//                            write answers FW_DONE; another [6] gives FW_BAD_COMMAND
//   CMD_CLOSE          0x10  [4] socket id: FW_SOCKET_CLOSED, or FW_NO_SUCH_SOCKET
//   CMD_READ_SWITCHES  0x20  the switch setting, bit k-1 = switch k, 1 = down (off)
//   CMD_TRANSMIT       0x40  [4] socket id, [6][7] data area, [8][9] count, [11]
//                            station: the number of repeats needed (0x00 when the
//                            first attempt was acknowledged), or
//                            FW_RETRIES_EXCEEDED | attempts (0x83) when none was.
//                            At most net_frame::MAX_DATA bytes go; a larger count
//                            sends the first MAX_DATA. The frame's source_field is
//                            byte 1 of the reply area, as the host left it.
//   CMD_OPEN           0xF0  [4] id, [6][7] data area, [8][9] size: FW_SOCKET_OPEN
//                            0xFE, left there while the socket waits; opening an id
//                            that is open re-arms it with the new areas;
//                            FW_NO_FREE_SOCKET when four other ids are open
//   anything else            FW_BAD_COMMAND
//
// Receive sockets: CARD_RECEIVE_SOCKETS of them, each an id with a reply
// area, a data area and its size. A message the network port hands over for
// an id that is open and waiting goes into its data area (at most its size;
// the count in the header is the count stored), the header into its reply
// area (byte 1 the frame's source_field, bytes 2-3 the count), the status
// FW_MESSAGE_READY last; the socket then waits no more until it is opened
// again. A message for an id that is not open, or open and already holding a
// message, is refused. A repeat of the message last delivered (same sender,
// sequence and id: our ack was lost) is acknowledged again and not delivered
// twice, unless its socket has been opened again since.
//
// Interrupt output (active high, to the card's IRQ line): high from each
// delivery until FIRMWARE_FRAME_TURNAROUND after the last one.
//
// Timers (card_firmware_state): the processing of the command taken, and the
// interrupt pulse.
//
// Faults modelled (sim/faults.h, firmware_faults): never ready, ready for
// the first doorbell byte only, commands never answered, a stale or fixed
// identity, a switch command that stalls once all switches are down or
// answers bits above the six switches, opens refused, sockets that take
// messages and deliver none, a transmission status forced to one value
// (0xFF among them, which the host cannot tell from a pending reply).
//
// Not modelled: the 6801's instructions and its own use of its RAM; its
// on-chip registers (a memory command there is traced as unmodelled).
#include <array>
#include <cstdint>

#include "sim/card/buffer.h"
#include "sim/card/cpu_memory.h"
#include "sim/card/fields.h"
#include "sim/card/network_port.h"
#include "sim/card/switches.h"
#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/irq_line.h"
#include "sim/trace.h"

namespace sim {

inline constexpr std::uint8_t FW_CMD_IDENTITY = 0x01;
inline constexpr std::uint8_t FW_CMD_POLL = 0x02;
inline constexpr std::uint8_t FW_CMD_MEMORY = 0x08;
inline constexpr std::uint8_t FW_CMD_CLOSE = 0x10;
inline constexpr std::uint8_t FW_CMD_READ_SWITCHES = 0x20;
inline constexpr std::uint8_t FW_CMD_TRANSMIT = 0x40;
inline constexpr std::uint8_t FW_CMD_OPEN = 0xF0;

inline constexpr std::uint8_t FW_MEMORY_READ = 0x00;
inline constexpr std::uint8_t FW_MEMORY_WRITE = 0xFF;

inline constexpr std::uint8_t FW_DONE = 0x00;
inline constexpr std::uint8_t FW_MESSAGE_READY = 0x00;
inline constexpr std::uint8_t FW_STATION_ABSENT = 0x01;
inline constexpr std::uint8_t FW_SOCKET_CLOSED = 0x02;
inline constexpr std::uint8_t FW_NO_SUCH_SOCKET = 0x03;
inline constexpr std::uint8_t FW_NO_FREE_SOCKET = 0x04;
inline constexpr std::uint8_t FW_RETRIES_EXCEEDED = 0x80;
inline constexpr std::uint8_t FW_STATION_PRESENT = 0xC0;
inline constexpr std::uint8_t FW_BAD_COMMAND = 0xE0;
inline constexpr std::uint8_t FW_SOCKET_OPEN = 0xFE;

inline constexpr std::size_t FW_BLOCK_BYTES = 12; // the longest command, a transmission
inline constexpr int CARD_RECEIVE_SOCKETS = 4;

struct receive_socket {
    bool open = false;
    bool waiting = false;      // open and no message delivered since
    std::uint8_t id = 0;
    std::uint16_t reply = 0;   // reply area
    std::uint16_t data = 0;    // data area
    std::uint16_t size = 0;    // data area size
};

struct card_firmware_state {
    bool busy = false;               // a command taken and not yet answered
    std::uint16_t block = 0;         // its command block
    std::array<std::uint8_t, FW_BLOCK_BYTES> command{}; // the block as read at the doorbell
    std::uint16_t reply = 0;         // the reply area named in the block
    timer work;                      // armed while the command is being processed
    std::uint32_t commands = 0;      // commands taken since power-on
    std::uint8_t last_code = 0;      // the last command answered, and its status
    std::uint8_t last_status = 0;
    std::uint8_t power_on_switches = 0; // the setting read at power-on
    std::array<receive_socket, CARD_RECEIVE_SOCKETS> sockets{};
    bool delivered_any = false;
    std::uint8_t delivered_from = 0;     // the message last delivered: sender,
    std::uint8_t delivered_sequence = 0; // its sequence
    std::uint8_t delivered_id = 0;       // and the socket id
    timer irq_pulse;                 // armed while the interrupt output is high
};

template <class F>
void visit_fields(const card_firmware_state& s, F&& field) {
    field("fw_busy", s.busy);
    field("fw_block", s.block);
    static constexpr const char* names[FW_BLOCK_BYTES] = {
        "fw_command_0", "fw_command_1", "fw_command_2", "fw_command_3", "fw_command_4",  "fw_command_5",
        "fw_command_6", "fw_command_7", "fw_command_8", "fw_command_9", "fw_command_10", "fw_command_11"};
    for (std::size_t i = 0; i < FW_BLOCK_BYTES; ++i)
        field(names[i], s.command[i]);
    field("fw_reply", s.reply);
    fields_of::timer("fw_work", s.work, field);
    field("fw_commands", s.commands);
    field("fw_last_code", s.last_code);
    field("fw_last_status", s.last_status);
    field("fw_power_on_switches", s.power_on_switches);
    static constexpr const char* socket_names[CARD_RECEIVE_SOCKETS][6] = {
        {"socket0_open", "socket0_waiting", "socket0_id", "socket0_reply", "socket0_data", "socket0_size"},
        {"socket1_open", "socket1_waiting", "socket1_id", "socket1_reply", "socket1_data", "socket1_size"},
        {"socket2_open", "socket2_waiting", "socket2_id", "socket2_reply", "socket2_data", "socket2_size"},
        {"socket3_open", "socket3_waiting", "socket3_id", "socket3_reply", "socket3_data", "socket3_size"}};
    for (std::size_t i = 0; i < s.sockets.size(); ++i) {
        field(socket_names[i][0], s.sockets[i].open);
        field(socket_names[i][1], s.sockets[i].waiting);
        field(socket_names[i][2], s.sockets[i].id);
        field(socket_names[i][3], s.sockets[i].reply);
        field(socket_names[i][4], s.sockets[i].data);
        field(socket_names[i][5], s.sockets[i].size);
    }
    field("delivered_any", s.delivered_any);
    field("delivered_from", s.delivered_from);
    field("delivered_sequence", s.delivered_sequence);
    field("delivered_id", s.delivered_id);
    fields_of::timer("fw_irq_pulse", s.irq_pulse, field);
}

class card_firmware final : public network_port_client {
public:
    card_firmware(scheduler& sched, tracer& trace, card_buffer& buffer, card_cpu_memory& cpu,
                  const card_switches& switches, network_port& port, const firmware_faults& faults);
    card_firmware(const card_firmware&) = delete;
    card_firmware& operator=(const card_firmware&) = delete;

    // The 6801 takes a doorbell byte now; bytes_taken: those taken since power-on.
    // Asked at every status read: defined here.
    bool listening(std::uint32_t bytes_taken) const {
        if (fault.never_ready)
            return false;
        if (fault.first_byte_only && bytes_taken != 0)
            return false;
        return !st.busy;
    }
    // The third doorbell byte has named the block at this buffer address.
    void doorbell(std::uint16_t block);
    // The station address the firmware answers to CMD_IDENTITY.
    std::uint8_t identity() const;
    bool busy() const { return st.busy; }
    // Busy, past the processing, until the network port reports.
    bool waiting_for_network() const { return st.busy && !st.work.armed(); }

    // The interrupt output; the card's line follows it.
    irq_line& irq() { return irq_out; }
    bool irq_level() const { return st.irq_pulse.armed(); }

    // Power change: nothing taken, every socket closed, the output low; at
    // power-on the firmware reads the switches.
    void power(bool on);
    // Nothing armed: no command processed, no pulse held.
    bool idle() const { return !st.work.armed() && !st.irq_pulse.armed(); }

    const card_firmware_state& state() const { return st; }
    // Takes a saved state and puts its timers back on the scheduler.
    void load(const card_firmware_state& s);
    // nullptr, or the rule of a consistent firmware that the state breaks.
    const char* inconsistency() const;

private:
    // What the network port reports.
    void poll_over(bool answered) override;
    void transmission_over(std::uint8_t attempts, bool acknowledged) override;
    message_verdict message_arrived(const net_frame& message) override;
    void deliver(const net_frame& message) override;

    void execute();
    void answer(std::uint8_t status);
    bool silent(std::uint8_t code) const;
    std::uint8_t open(std::uint8_t id, std::uint16_t reply, std::uint16_t data, std::uint16_t size);
    bool close(std::uint8_t id); // false: no socket with that id was open
    receive_socket* find(std::uint8_t id);
    void pulse_irq();
    std::uint16_t operand16(std::size_t at) const {
        return static_cast<std::uint16_t>(st.command[at] << 8 | st.command[at + 1]);
    }

    scheduler& sched;
    tracer& tr;
    card_buffer& memory;
    card_cpu_memory& cpu;
    const card_switches& panel;
    network_port& port;
    const firmware_faults& fault;
    card_firmware_state st;
    irq_line irq_out{"6801 IRQ"};
};

} // namespace sim
