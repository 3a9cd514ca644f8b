#pragma once
// The Network Packetmover Card as the host's I/O bus sees it: four byte-wide
// ports, a 4 KB buffer memory behind a 12-bit address register, a doorbell to
// the card's 6801, and an interrupt line.
//
// Register map (the bus decodes 0x120-0x127; odd ports and reads of 0x124
// answer CARD_OPEN_BUS):
//   0x120  CARD_REG_STATUS   read:  CARD_STATUS_READY (bit 7): the 6801 takes
//                                   the next doorbell byte; bits 6-0 read 0
//          CARD_REG_ADDR_HI  write: address register bits 11-8 (bits 7-4 of
//                                   the byte are dropped)
//   0x122  CARD_REG_PEEK     read:  the buffer byte at the address, which stays
//          CARD_REG_DOORBELL write: one doorbell byte for the 6801
//   0x124  CARD_REG_ADDR_LO  write: address register bits 7-0
//   0x126  CARD_REG_DATA     read/write: the buffer byte at the address; then
//                                   the address advances by one, 0xFFF wrapping to 0
//
// Ready bit: clear for DOORBELL_BYTE_BUSY after every doorbell byte taken,
// and from the third byte of a doorbell until the firmware has written the
// command's reply status (a poll or a transmission keeps it clear until the
// network has answered). A doorbell byte written while the bit is clear is
// lost: the 6801 was not listening.
//
// Doorbell: three bytes, 0x00, block address high, low. The 6801 waits for a
// 0x00 to start a doorbell and drops any other byte written in that place, so
// a stray byte cannot shift a later doorbell; once the 0x00 is in, the next
// two bytes are the block address whatever their value.
//
// Interrupt line (CARD IRQ, active high): follows the firmware's interrupt
// output, which rises when a message has been delivered into a receive
// socket and falls FIRMWARE_FRAME_TURNAROUND later, so that an
// edge-triggered controller sees one edge per message. update_irq()
// recomputes it after every change: powered, output high, line not dead.
//
// Power: a card switched off answers nothing, on its ports (CARD_OPEN_BUS)
// or on the network, and forgets what it was doing: every timer of its parts
// is cancelled. Switched on again it starts afresh with its buffer memory and
// 6801 RAM cleared.
//
// Parts, and who calls whom: the card calls the firmware (sim/card/firmware.h)
// with each doorbell and the network port (sim/card/network_port.h) with each
// frame; the firmware calls the port with its polls and transmissions; the
// port reports to the firmware (network_port_client). Both read the switches
// (sim/card/switches.h). The host's data ports and the firmware share the
// buffer memory (sim/card/buffer.h); the 6801's memory (sim/card/cpu_memory.h)
// is the firmware's.
//
// Consistent state (inconsistency() names the rule a state breaks): the
// address register within 12 bits; a doorbell in progress, a command taken or
// any timer armed only while powered; the firmware waiting for the network
// exactly while the port has a poll or a transmission going; the line as
// update_irq() drives it. Builds with assertions check it after every port write.
//
// Faults read here (sim/faults.h): irq.dead.
//
// Not modelled: the 6801's own program (the firmware is a behavioural
// model), bus contention between host and 6801, a reset line.
#include <cstdint>
#include <cstdio>

#include "sim/card/buffer.h"
#include "sim/card/cpu_memory.h"
#include "sim/card/firmware.h"
#include "sim/card/network_port.h"
#include "sim/card/switches.h"
#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/io_device.h"
#include "sim/timing.h"
#include "sim/irq_line.h"
#include "sim/trace.h"
#include "sim/wires.h"

namespace sim {

inline constexpr std::uint16_t CARD_REG_STATUS = 0x120;
inline constexpr std::uint16_t CARD_REG_ADDR_HI = 0x120;
inline constexpr std::uint16_t CARD_REG_PEEK = 0x122;
inline constexpr std::uint16_t CARD_REG_DOORBELL = 0x122;
inline constexpr std::uint16_t CARD_REG_ADDR_LO = 0x124;
inline constexpr std::uint16_t CARD_REG_DATA = 0x126;
inline constexpr std::uint16_t CARD_PORT_FIRST = 0x120;
inline constexpr std::uint16_t CARD_PORT_LAST = 0x127;

inline constexpr std::uint8_t CARD_STATUS_READY = 0x80;
inline constexpr std::uint8_t CARD_OPEN_BUS = 0xFF;
inline constexpr std::uint8_t DOORBELL_START = 0x00;

struct card_config {
    std::uint8_t switches_down = 0;        // the switch panel at power-on: the station address
    std::uint8_t version = CPU_DEFAULT_VERSION;
    bool powered = true;
    std::uint64_t seed = 1;                // for faults that act by chance
    card_faults faults;
};

struct card_state {
    bool powered = false;
    std::uint16_t address = 0;        // buffer address register, 12 bits
    std::uint8_t doorbell_taken = 0;  // bytes of the doorbell in progress: 0 (waiting for 0x00), 1, 2
    std::uint8_t doorbell_high = 0;   // the block address high byte, once taken
    std::uint32_t doorbell_bytes = 0; // every doorbell byte taken since power-on
    vtime byte_busy_until = 0;        // the 6801 stores the last byte taken until then
    bool irq_out = false;             // the line as update_irq() last drove it
};

template <class F>
void visit_fields(const card_state& s, F&& field) {
    field("powered", s.powered);
    field("address", s.address);
    field("doorbell_taken", s.doorbell_taken);
    field("doorbell_high", s.doorbell_high);
    field("doorbell_bytes", s.doorbell_bytes);
    field("byte_busy_until", s.byte_busy_until);
    field("irq_out", s.irq_out);
}

// The whole card's state, part by part: what a dump lists and load() puts back.
struct card_image {
    card_state card;
    card_switches_state switches;
    card_buffer_state buffer;
    card_cpu_memory_state cpu;
    card_firmware_state firmware;
    network_port_state network;
};

template <class F>
void visit_fields(const card_image& s, F&& field) {
    visit_fields(s.card, field);
    visit_fields(s.switches, field);
    visit_cells(s.buffer, [&field](std::uint16_t address, std::uint8_t value) {
        char name[16];
        std::snprintf(name, sizeof name, "buffer_%03X", static_cast<unsigned>(address));
        field(name, value);
    });
    visit_fields(s.cpu, field);
    visit_fields(s.firmware, field);
    visit_fields(s.network, field);
}

class card final : public io_device {
public:
    card(scheduler& sched, tracer& trace, const card_config& config = {});
    card(const card&) = delete;
    card& operator=(const card&) = delete;

    // CARD IRQ, active high: the request to the host's interrupt controller
    // (wired to it by wire_station_lines, station_lines.h).
    irq_line& irq() { return irq_out; }

    // The host's accesses, the bulk of a run: defined here, so that a caller
    // that holds the card as itself (a station's machine) has them inlined;
    // the doorbell's byte, a call of its own.
    std::uint8_t io_read(std::uint16_t port) override {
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
            tr.emit(trace_device::card, trace_kind::port_in, port, value);
        return value;
    }
    void io_write(std::uint16_t port, std::uint8_t value) override {
        if (!st.powered)
            return;
        if (tr.on(trace_device::card, trace_category::access))
            tr.emit(trace_device::card, trace_kind::port_out, port, value);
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
#ifndef NDEBUG
        check_after_write(port, value); // builds with assertions check every write
#endif
    }

    // The operator's hand: bit k-1 set = switch k down (off). Takes effect at
    // once, for the switch command, the identity and the network address.
    void set_switches(std::uint8_t down);
    std::uint8_t switches() const { return panel.down(); }
    // What the switch contacts give, stuck switches included: the station address.
    std::uint8_t station_address() const { return panel.contacts(); }

    void set_power(bool on);
    bool powered() const { return st.powered; }

    // The soonest, after the host's clock, that the host can make this card
    // put anything on the network: the doorbell bytes still to come, each
    // written at the end of a port access of its own, then the firmware's
    // command time. What the card does by itself is on the scheduler.
    // Asked after every primitive of a station alone: defined here.
    vtime soonest_host_send() const {
        // The byte that completes the doorbell lies at least a port access
        // after the one before it; one of them may be under way now.
        const vtime bytes_after_next = vtime{2u - (st.doorbell_taken > 2 ? 2u : st.doorbell_taken)};
        return bytes_after_next * timing::PORT_ACCESS + timing::HOST_REACTION;
    }

    // The network: frames leave through wire (nullptr: the card is on no
    // network and what it sends goes nowhere). Whatever carries frames calls
    // net_receive at the frame's arrival instant, on this card's scheduler.
    void connect(net_wire* wire) { network.connect(wire); }
    void net_receive(const net_frame& frame);

    // The parts, for tests and dumps.
    card_buffer& buffer() { return memory; }
    const card_buffer& buffer() const { return memory; }
    card_cpu_memory& cpu_memory() { return cpu; }
    const card_firmware& firmware_part() const { return firmware; }
    const network_port& network_part() const { return network; }
    const card_state& state() const { return st; }

    // The whole state, and the same put back: a card of the same
    // configuration, on a scheduler at the instant of the save, goes on as
    // the saved one would have.
    card_image save() const;
    void load(const card_image& image);

    // nullptr when the card is consistent (see the head of this file), else
    // the rule its state breaks.
    const char* inconsistency() const;
    bool consistent() const { return inconsistency() == nullptr; }

private:
    void switch_power(bool on);
    bool ready() const {
        return st.powered && firmware.listening(st.doorbell_bytes) && sched.now() >= st.byte_busy_until;
    }
    void take_doorbell_byte(std::uint8_t value);
    void update_irq();
    void advance_address() { st.address = static_cast<std::uint16_t>((st.address + 1) & CARD_BUFFER_MASK); }
    void check_after_write(std::uint16_t port, std::uint8_t value) const;

    scheduler& sched;
    tracer& tr;
    const card_faults fault;
    card_state st;
    card_switches panel;
    card_buffer memory;
    card_cpu_memory cpu;
    network_port network;
    card_firmware firmware;
    irq_line irq_out{"card IRQ"};
};

} // namespace sim
