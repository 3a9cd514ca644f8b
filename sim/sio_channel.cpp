#include "sim/sio_channel.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace sim {

namespace {

int data_bits(std::uint8_t code) { // bits 6-5 of WR5 or bits 7-6 of WR3, moved to 1-0
    switch (code) {
    case 0: return 5;
    case 1: return 7;
    case 2: return 6;
    default: return 8;
    }
}

// What a program may ask of the channel that the model does not do: a write
// to register reg uses the feature when (value & mask) is non-zero (any) or
// equals match. Each use is told once, in this order, by report_unmodelled.
struct unmodelled_feature {
    std::uint8_t reg;
    std::uint8_t mask;
    std::uint8_t match;
    bool any;
    const char* name;
};

constexpr unmodelled_feature UNMODELLED[] = {
    {0, WR0_CRC_RESET_MASK, 0, true, "CRC reset command (WR0 bits 7-6)"},
    {0, WR0_COMMAND_MASK, WR0_CMD_SEND_ABORT, false, "send abort, an SDLC command (WR0)"},
    {0, WR0_COMMAND_MASK, WR0_CMD_RESET_EXT_STATUS, false, "reset external/status interrupts (WR0)"},
    {0, WR0_COMMAND_MASK, WR0_CMD_ENABLE_INT_NEXT_RX, false, "enable interrupt on next receive character (WR0)"},
    {0, WR0_COMMAND_MASK, WR0_CMD_RESET_TX_INT, false, "reset transmitter interrupt pending (WR0)"},
    {0, WR0_COMMAND_MASK, WR0_CMD_RETURN_FROM_INT, false, "return from interrupt (WR0)"},
    {1, WR1_INTERRUPT_MASK, 0, true, "interrupts (WR1 bits 4-0)"},
    {1, WR1_WAIT_READY_MASK, 0, true, "wait/ready (WR1 bits 7-5)"},
    {3, WR3_AUTO_ENABLES, 0, true, "auto enables (WR3 bit 5)"},
    {3, WR3_SYNC_MASK, 0, true, "synchronous receiver: hunt, CRC, address search, sync load inhibit (WR3 bits 4-1)"},
    {4, WR4_STOP_MASK, WR4_STOP_SYNC, false, "synchronous modes (WR4 stop bits 00): one stop bit is timed"},
    {5, WR5_TX_CRC_ENABLE, 0, true, "transmit CRC (WR5 bit 0)"},
    {5, WR5_SEND_BREAK, 0, true, "send break (WR5 bit 4)"},
};

} // namespace

const char* sio_inconsistency(const sio_state& s) {
    const bool transmitter_empty = !s.tx_buffer_full && !s.tx_shifting;
    if (s.all_sent != transmitter_empty)
        return "all sent must be set exactly when no character is in the transmitter";
    if (s.tx_timer.armed() != s.tx_shifting)
        return "the end-of-character timer must be armed exactly while a character shifts";
    if (s.tx_buffer_full && !s.tx_shifting && (s.wr[5] & WR5_TX_ENABLE) != 0)
        return "a character waits in the transmit buffer while the enabled transmitter is idle";
    if (s.rx_count > SIO_RX_FIFO_DEPTH)
        return "more than three characters in the receive FIFO";
    if (s.pointer > WR0_POINTER_MASK)
        return "register pointer beyond 7";
    return nullptr;
}

sio_channel::sio_channel(scheduler& c, tracer& t, std::uint32_t clock_hz, std::uint16_t data,
                         std::uint16_t control)
    : clock(c), trace(t), clock_input(clock_hz), data_port(data), control_port(control) {}

void sio_channel::check() const {
    if (const char* broken = sio_inconsistency(st)) {
        std::fprintf(stderr, "sio at 0x%02X: inconsistent state: %s\n", control_port, broken);
        std::abort();
    }
}

vtime sio_channel::character_time() const {
    static constexpr vtime CLOCK_MODES[4] = {1, 16, 32, 64};
    const vtime mode = CLOCK_MODES[st.wr[4] >> 6];
    vtime half_bits = 2 * (1 + static_cast<vtime>(data_bits(static_cast<std::uint8_t>((st.wr[5] & WR5_TX_BITS_MASK) >> 5))));
    if ((st.wr[4] & WR4_PARITY_ENABLE) != 0)
        half_bits += 2;
    switch (st.wr[4] & WR4_STOP_MASK) {
    case WR4_STOP_1_5: half_bits += 3; break;
    case WR4_STOP_2: half_bits += 4; break;
    default: half_bits += 2; break; // one stop bit; sync modes are not modelled
    }
    if (clock_input == 0)
        return VT_NEVER;
    return half_bits * mode * VT_S / (2 * vtime{clock_input});
}

bool sio_channel::load(const sio_state& s) {
    if (sio_inconsistency(s) != nullptr)
        return false;
    clock.cancel(st.tx_timer);
    st = s;
    clock.restore(st.tx_timer, [this] { transmit_done(); });
    return true;
}

std::uint8_t sio_channel::read_slow(std::uint16_t port) {
    if (port == data_port) {
        if (st.rx_count == 0)
            return st.rx_last; // nothing new: the receive buffer still holds the last one
        st.rx_last = st.rx_fifo[0];
        st.rx_fifo[0] = st.rx_fifo[1];
        st.rx_fifo[1] = st.rx_fifo[2];
        st.rx_fifo[2] = 0;
        --st.rx_count;
        return st.rx_last;
    }
    const std::uint8_t reg = st.pointer;
    st.pointer = 0;
    return read_register(reg);
}

std::uint8_t sio_channel::read_register(std::uint8_t reg) {
    switch (reg) {
    case 0:
        return rr0();
    case 1: {
        std::uint8_t rr1 = 0;
        if (st.all_sent)
            rr1 |= RR1_ALL_SENT;
        if (st.rx_overrun)
            rr1 |= RR1_RX_OVERRUN;
        return rr1;
    }
    case 2:
        return st.wr[2];
    default:
        return 0x00; // RR3 to RR7 do not exist on this part
    }
}

void sio_channel::io_write(std::uint16_t port, std::uint8_t value) {
    if (port == data_port) {
        if (st.tx_buffer_full && trace.on(trace_device::sio, trace_category::link))
            trace.emit(trace_device::sio, trace_kind::sio_overwritten, data_port, st.tx_buffer);
        st.tx_buffer = value;
        st.tx_buffer_full = true;
        st.all_sent = false;
        start_transmitter();
        check();
        return;
    }
    const std::uint8_t reg = st.pointer;
    st.pointer = 0;
    write_register(reg, value);
    check();
}

void sio_channel::write_register(std::uint8_t reg, std::uint8_t value) {
    st.wr[reg] = value;
    if (trace.on(trace_device::sio, trace_category::state))
        trace.emit(trace_device::sio, trace_kind::sio_write_register, control_port, value, {.byte = reg});
    if (trace.on(trace_device::sio, trace_category::unmodelled))
        report_unmodelled(reg, value);
    switch (reg) {
    case 0:
        command(value & WR0_COMMAND_MASK);
        st.pointer = value & WR0_POINTER_MASK;
        break;
    case 5:
        start_transmitter(); // a character may have waited for the enable
        break;
    default:
        break;
    }
}

void sio_channel::report_unmodelled(std::uint8_t reg, std::uint8_t value) {
    for (std::size_t row = 0; row < std::size(UNMODELLED); ++row) {
        const unmodelled_feature& f = UNMODELLED[row];
        const std::uint8_t field = value & f.mask;
        if (f.reg == reg && (f.any ? field != 0 : field == f.match))
            trace.emit(trace_device::sio, trace_kind::sio_not_modelled, control_port, value,
                       {.feature = static_cast<std::uint8_t>(row)});
    }
}

std::size_t sio_unmodelled_count() { return std::size(UNMODELLED); }

const char* sio_unmodelled_name(std::size_t row) { return row < std::size(UNMODELLED) ? UNMODELLED[row].name : "?"; }

void sio_channel::command(std::uint8_t cmd) {
    switch (cmd) {
    case WR0_CMD_CHANNEL_RESET:
        channel_reset();
        break;
    case WR0_CMD_ERROR_RESET:
        st.rx_overrun = false;
        break;
    default:
        break; // the interrupt and SDLC commands do nothing here
    }
}

void sio_channel::channel_reset() {
    if (st.tx_shifting && trace.on(trace_device::sio, trace_category::unmodelled))
        trace.emit(trace_device::sio, trace_kind::sio_reset_mid_character, control_port, st.tx_shift);
    clock.cancel(st.tx_timer); // the character shifting now never ends here
    const std::uint64_t sent = st.sent, received = st.received, lost = st.lost;
    const vtime line_free_at = st.line_free_at; // the character shifting still goes out whole: the line is busy until its end
    st = sio_state{};
    st.sent = sent;
    st.received = received;
    st.lost = lost;
    st.line_free_at = line_free_at;
    if (trace.on(trace_device::sio, trace_category::state))
        trace.emit(trace_device::sio, trace_kind::sio_channel_reset, control_port, WR0_CMD_CHANNEL_RESET);
}

void sio_channel::start_transmitter() {
    if (st.tx_shifting || !st.tx_buffer_full || (st.wr[5] & WR5_TX_ENABLE) == 0)
        return;
    st.tx_shift = st.tx_buffer;
    st.tx_buffer_full = false;
    st.tx_shifting = true;
    const vtime length = character_time();
    // It starts shifting out once the line is free: at once, unless a reset
    // left a character on the line. Without a clock input (length VT_NEVER)
    // the character ends at the last instant there is, never in practice,
    // rather than wrapping round.
    const vtime start = st.line_free_at > clock.now() ? st.line_free_at : clock.now();
    const vtime done = length < VT_NEVER - start ? start + length : VT_NEVER - 1;
    st.line_free_at = done;
    ++st.sent;
    if (trace.on(trace_device::sio, trace_category::link))
        trace.emit(trace_device::sio, trace_kind::sio_sent, data_port, st.tx_shift);
    if (line != nullptr)
        line->send(st.tx_shift, done);
    // Armed after the send, as the events of one instant have always been
    // ordered: where both ends share one clock, the arrival runs first.
    clock.arm(st.tx_timer, done, [this] { transmit_done(); });
}

void sio_channel::transmit_done() {
    st.tx_shifting = false;
    st.all_sent = !st.tx_buffer_full;
    start_transmitter();
    check();
}

void sio_channel::receive(std::uint8_t ch) {
    if ((st.wr[3] & WR3_RX_ENABLE) == 0) {
        ++st.lost;
        if (trace.on(trace_device::sio, trace_category::link))
            trace.emit(trace_device::sio, trace_kind::sio_lost_receiver_off, data_port, ch);
        return;
    }
    if (st.rx_count == SIO_RX_FIFO_DEPTH) {
        st.rx_fifo[SIO_RX_FIFO_DEPTH - 1] = ch; // the newest overwrites the newest
        st.rx_overrun = true;
        ++st.lost;
        if (trace.on(trace_device::sio, trace_category::link))
            trace.emit(trace_device::sio, trace_kind::sio_overrun, data_port, ch);
        return;
    }
    st.rx_fifo[st.rx_count++] = ch;
    ++st.received;
    if (trace.on(trace_device::sio, trace_category::link))
        trace.emit(trace_device::sio, trace_kind::sio_received, data_port, ch);
}

} // namespace sim
