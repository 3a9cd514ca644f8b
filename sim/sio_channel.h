#pragma once
// One channel of a Z80-SIO serial controller, asynchronous, polled: the
// coordination link's controller at LINK_DATA (0x60) and LINK_CONTROL (0x62).
//
// Control port: a WR0 write whose bits 2-0 are non-zero sets the register
// pointer; the next control access, read or write, goes to the register it
// selects, and the pointer returns to 0. With the pointer at 0 a write is WR0
// and a read is RR0.
//
//   WR0  bits 2-0 pointer, bits 5-3 command (channel reset, error reset; the
//        interrupt and SDLC commands are accepted and do nothing), bits 7-6
//        CRC resets (ignored)
//   WR1  interrupt and wait/ready enables: stored only
//   WR2  interrupt vector: stored, read back as RR2
//   WR3  bit 0 receiver enable, bits 7-6 receive bits per character
//   WR4  bits 7-6 clock mode (x1, x16, x32, x64), bits 3-2 stop bits
//        (1, 1.5, 2), bit 0 parity enable
//   WR5  bit 3 transmitter enable, bits 6-5 transmit bits per character,
//        DTR (bit 7) and RTS (bit 1) stored
//   WR6, WR7 sync characters: stored only
//   RR0  bit 0 receive character available, bit 2 transmit buffer empty
//   RR1  bit 0 all sent, bit 5 receive overrun
//   RR2  WR2
//
// Timing: a character takes character_time() = (start bit + data bits +
// parity bit + stop bits) x clock mode / clock input, from the instant it
// moves into the transmit shift register until its last stop bit has left.
// It goes to the wire as it moves in, stamped with that end instant (a far
// station must hear of it a character time ahead: that is the bench's
// lookahead); the timer tx_timer fires at the end, and all sent sets (or the
// next character in the buffer starts). The timer is part of the state, so a
// state saved while a character shifts and loaded again completes it at the
// saved instant. The line carries one character at a time: a character that
// was shifting when the channel was reset still leaves whole (the reset in
// the middle of a character is not modelled), and the next one starts only
// once the line is free of it (line_free_at), so that no character ever
// overtakes another on the wire.
//
// Receiving: the far side calls receive() at the arrival instant. Three
// characters wait in the receive FIFO; a fourth overwrites the newest of
// them and sets the overrun flag, which stays until an error reset or a
// channel reset.
//
// Not modelled: synchronous modes (stop-bit code 00 counts as one stop bit),
// CRC, break, the interrupts and wait/ready (the programs set WR1 = 0), the
// modem inputs (DCD and CTS read inactive; auto enables ignored), parity and
// framing errors, a far end running another bit rate or frame format, and a
// reset in the middle of a character (the far end still gets it whole).
// A program that asks for one of these (a write that sets it, the reset in
// the middle of a character) is told of in the trace, category unmodelled,
// with the port and the value written; the table is in sio_channel.cpp.
#include <cstddef>
#include <cstdint>

#include "sim/clock.h"
#include "sim/io_device.h"
#include "sim/trace.h"
#include "sim/wires.h"

namespace sim {

inline constexpr std::uint16_t SIO_DATA_PORT = 0x60;
inline constexpr std::uint16_t SIO_CONTROL_PORT = 0x62;

inline constexpr std::uint8_t WR0_POINTER_MASK = 0x07;
inline constexpr std::uint8_t WR0_CRC_RESET_MASK = 0xC0;
inline constexpr std::uint8_t WR0_COMMAND_MASK = 0x38;
inline constexpr std::uint8_t WR0_CMD_NULL = 0x00;
inline constexpr std::uint8_t WR0_CMD_SEND_ABORT = 0x08;
inline constexpr std::uint8_t WR0_CMD_RESET_EXT_STATUS = 0x10;
inline constexpr std::uint8_t WR0_CMD_CHANNEL_RESET = 0x18;
inline constexpr std::uint8_t WR0_CMD_ENABLE_INT_NEXT_RX = 0x20;
inline constexpr std::uint8_t WR0_CMD_RESET_TX_INT = 0x28;
inline constexpr std::uint8_t WR0_CMD_ERROR_RESET = 0x30;
inline constexpr std::uint8_t WR0_CMD_RETURN_FROM_INT = 0x38;

inline constexpr std::uint8_t WR1_EXT_INT_ENABLE = 0x01;
inline constexpr std::uint8_t WR1_TX_INT_ENABLE = 0x02;
inline constexpr std::uint8_t WR1_STATUS_AFFECTS_VECTOR = 0x04;
inline constexpr std::uint8_t WR1_RX_INT_MASK = 0x18;
inline constexpr std::uint8_t WR1_INTERRUPT_MASK = 0x1F; // bits 4-0: every interrupt enable
inline constexpr std::uint8_t WR1_WAIT_READY_MASK = 0xE0; // bits 7-5: wait/ready function, on receive, enable

inline constexpr std::uint8_t WR3_RX_ENABLE = 0x01;
inline constexpr std::uint8_t WR3_SYNC_LOAD_INHIBIT = 0x02;
inline constexpr std::uint8_t WR3_ADDRESS_SEARCH = 0x04;
inline constexpr std::uint8_t WR3_RX_CRC_ENABLE = 0x08;
inline constexpr std::uint8_t WR3_ENTER_HUNT = 0x10;
inline constexpr std::uint8_t WR3_SYNC_MASK = 0x1E; // bits 4-1: the synchronous receiver's functions
inline constexpr std::uint8_t WR3_AUTO_ENABLES = 0x20;
inline constexpr std::uint8_t WR3_RX_BITS_MASK = 0xC0; // 00 five, 40 seven, 80 six, C0 eight

inline constexpr std::uint8_t WR4_PARITY_ENABLE = 0x01;
inline constexpr std::uint8_t WR4_PARITY_EVEN = 0x02;
inline constexpr std::uint8_t WR4_STOP_MASK = 0x0C; // 00 sync, 04 one, 08 one and a half, 0C two
inline constexpr std::uint8_t WR4_STOP_SYNC = 0x00;
inline constexpr std::uint8_t WR4_STOP_1 = 0x04;
inline constexpr std::uint8_t WR4_STOP_1_5 = 0x08;
inline constexpr std::uint8_t WR4_STOP_2 = 0x0C;
inline constexpr std::uint8_t WR4_CLOCK_MASK = 0xC0; // 00 x1, 40 x16, 80 x32, C0 x64
inline constexpr std::uint8_t WR4_CLOCK_X1 = 0x00;
inline constexpr std::uint8_t WR4_CLOCK_X16 = 0x40;
inline constexpr std::uint8_t WR4_CLOCK_X32 = 0x80;
inline constexpr std::uint8_t WR4_CLOCK_X64 = 0xC0;

inline constexpr std::uint8_t WR5_TX_CRC_ENABLE = 0x01;
inline constexpr std::uint8_t WR5_RTS = 0x02;
inline constexpr std::uint8_t WR5_CRC16 = 0x04;
inline constexpr std::uint8_t WR5_TX_ENABLE = 0x08;
inline constexpr std::uint8_t WR5_SEND_BREAK = 0x10;
inline constexpr std::uint8_t WR5_TX_BITS_MASK = 0x60; // 00 five, 20 seven, 40 six, 60 eight
inline constexpr std::uint8_t WR5_DTR = 0x80;

inline constexpr std::uint8_t RR0_RX_CHARACTER_AVAILABLE = 0x01;
inline constexpr std::uint8_t RR0_TX_BUFFER_EMPTY = 0x04;
inline constexpr std::uint8_t RR0_DCD = 0x08;      // reads 0: modem inputs not modelled
inline constexpr std::uint8_t RR0_CTS = 0x20;      // reads 0
inline constexpr std::uint8_t RR1_ALL_SENT = 0x01;
inline constexpr std::uint8_t RR1_PARITY_ERROR = 0x10; // reads 0: no errors on the line
inline constexpr std::uint8_t RR1_RX_OVERRUN = 0x20;
inline constexpr std::uint8_t RR1_FRAMING_ERROR = 0x40; // reads 0

inline constexpr int SIO_RX_FIFO_DEPTH = 3;

struct sio_state {
    std::uint8_t wr[8] = {};      // WR0..WR7 as last written
    std::uint8_t pointer = 0;     // register pointer, 0..7
    std::uint8_t rx_fifo[SIO_RX_FIFO_DEPTH] = {}; // [0] is the oldest
    std::uint8_t rx_count = 0;    // characters waiting, 0..3
    std::uint8_t rx_last = 0;     // what a data read returns with the FIFO empty
    bool rx_overrun = false;      // RR1 bit 5
    bool tx_buffer_full = false;  // a character waits for the shift register
    std::uint8_t tx_buffer = 0;
    bool tx_shifting = false;     // a character is leaving the shift register
    std::uint8_t tx_shift = 0;
    timer tx_timer;               // the shifting character's last stop bit: armed exactly while one shifts
    bool all_sent = true;         // RR1 bit 0
    vtime line_free_at = 0;       // the end of the last character put on the wire; kept through a reset
    std::uint64_t sent = 0;       // characters sent since power-on
    std::uint64_t received = 0;   // characters taken into the FIFO
    std::uint64_t lost = 0;       // characters lost: overrun or receiver off
};

template <class F>
void visit_fields(const sio_state& s, F&& field) {
    field("wr0", s.wr[0]);
    field("wr1", s.wr[1]);
    field("wr2", s.wr[2]);
    field("wr3", s.wr[3]);
    field("wr4", s.wr[4]);
    field("wr5", s.wr[5]);
    field("wr6", s.wr[6]);
    field("wr7", s.wr[7]);
    field("pointer", s.pointer);
    field("rx_fifo0", s.rx_fifo[0]);
    field("rx_fifo1", s.rx_fifo[1]);
    field("rx_fifo2", s.rx_fifo[2]);
    field("rx_count", s.rx_count);
    field("rx_last", s.rx_last);
    field("rx_overrun", s.rx_overrun);
    field("tx_buffer_full", s.tx_buffer_full);
    field("tx_buffer", s.tx_buffer);
    field("tx_shifting", s.tx_shifting);
    field("tx_shift", s.tx_shift);
    field("tx_timer.due", s.tx_timer.due);
    field("tx_timer.place", s.tx_timer.place);
    field("all_sent", s.all_sent);
    field("line_free_at", s.line_free_at);
    field("sent", s.sent);
    field("received", s.received);
    field("lost", s.lost);
}

// The rules every state keeps; nullptr when they hold, else the one broken:
//  - all sent is set exactly when no character is in the transmitter
//    (neither in the buffer nor in the shift register);
//  - the end-of-character timer is armed exactly while a character shifts;
//  - a character waits in the buffer only while another is shifting or the
//    transmitter is disabled;
//  - at most three characters wait in the receive FIFO; the pointer is 0..7.
const char* sio_inconsistency(const sio_state& s);

// The features the model does not have, as the trace names them ("not
// modelled: <name>"), by their row in its table.
std::size_t sio_unmodelled_count();
const char* sio_unmodelled_name(std::size_t row); // "?" beyond the table

class sio_channel final : public io_device {
public:
    // clock_hz is the channel's clock input (the bit rate times the clock mode).
    sio_channel(scheduler& clock, tracer& trace, std::uint32_t clock_hz,
                std::uint16_t data_port = SIO_DATA_PORT, std::uint16_t control_port = SIO_CONTROL_PORT);

    // Where transmitted characters go; nullptr (no cable): nowhere.
    void connect(serial_wire* wire) { line = wire; }
    serial_wire* wire() const { return line; }

    // A character whole at the receiver, called at its arrival instant.
    void receive(std::uint8_t ch);

    // One character's time on the line with the current WR4 and WR5 settings.
    vtime character_time() const;

    const sio_state& state() const { return st; }
    // Loads a whole state; false, and nothing loaded, if it is not consistent
    // (sio_inconsistency). A character shifting in it ends at its timer's
    // instant, in its place among that instant's events (an instant already
    // past: at the clock's next advance). It went to the wire when it started
    // shifting, so the load does not send it again; a character waiting in
    // the buffer behind it goes to this channel's wire when it starts.
    [[nodiscard]] bool load(const sio_state& s);

    // RR0 read with the pointer at 0 is the busy wait of a program on the
    // link: defined here, so that the machine, which knows its channel,
    // makes it without a call.
    std::uint8_t io_read(std::uint16_t port) override {
        if (port != data_port && st.pointer == 0)
            return rr0();
        return read_slow(port);
    }
    void io_write(std::uint16_t port, std::uint8_t value) override;

private:
    std::uint8_t rr0() const {
        std::uint8_t v = 0;
        if (st.rx_count != 0)
            v |= RR0_RX_CHARACTER_AVAILABLE;
        if (!st.tx_buffer_full)
            v |= RR0_TX_BUFFER_EMPTY;
        return v;
    }
    void write_register(std::uint8_t reg, std::uint8_t value);
    void command(std::uint8_t cmd);
    void channel_reset();
    void start_transmitter();
    void transmit_done();
    std::uint8_t read_slow(std::uint16_t port); // every read but the status poll
    std::uint8_t read_register(std::uint8_t reg);
    void report_unmodelled(std::uint8_t reg, std::uint8_t value);
    void check() const;

    sio_state st;
    scheduler& clock;
    tracer& trace;
    serial_wire* line = nullptr;
    std::uint32_t clock_input;
    std::uint16_t data_port;
    std::uint16_t control_port;
};

} // namespace sim
