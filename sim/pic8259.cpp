#include "sim/pic8259.h"

namespace sim {

namespace {

// The highest-priority (lowest-numbered) bit set in bits, or 8 when none is.
int highest(std::uint8_t bits) {
    for (unsigned level = 0; level < 8; ++level)
        if ((static_cast<unsigned>(bits) >> level & 1u) != 0)
            return static_cast<int>(level);
    return 8;
}

std::uint8_t bit(int level) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(level)); }

} // namespace

pic8259::pic8259(std::uint16_t command_port, std::uint16_t mask_port, tracer& t)
    : cmd_port(command_port), imr_port(mask_port), trace(t) {}

bool pic8259::int_should_be_high() const {
    if (st.init_step != 0)
        return false;
    const int request = highest(static_cast<std::uint8_t>(st.irr & ~st.imr));
    return request < highest(st.isr);
}

void pic8259::update_irq() {
    const bool level = int_should_be_high();
    if (level != st.int_out && trace.on(trace_device::pic, trace_category::irq))
        trace.emit(trace_device::pic, trace_category::irq, cmd_port, level ? 1 : 0, level ? "INT high" : "INT low");
    st.int_out = level;
    int_line.set(level);
}

bool pic8259::consistent() const { return st.int_out == int_should_be_high() && st.init_step <= 4; }

void pic8259::set_input(int level, bool high) {
    if (level < 0 || level > 7)
        return;
    const std::uint8_t b = bit(level);
    const bool was_high = (st.inputs & b) != 0;
    st.inputs = static_cast<std::uint8_t>(high ? (st.inputs | b) : (st.inputs & ~b));
    if (high && !was_high) {
        st.irr = static_cast<std::uint8_t>(st.irr | b);
        if (trace.on(trace_device::pic, trace_category::irq))
            trace.emitf(trace_device::pic, trace_category::irq, cmd_port, st.irr, "IR%d rises: request latched%s",
                        level, (st.imr & b) != 0 ? " (masked)" : "");
    }
    update_irq();
}

void pic8259::initialise(std::uint8_t vector_base, std::uint8_t mask) {
    write_command(ICW1_INIT | ICW1_SNGL | ICW1_IC4);
    write_data(vector_base);
    write_data(ICW4_UPM);
    write_data(mask);
}

pic_acknowledge pic8259::acknowledge() {
    pic_acknowledge ack{};
    const int request = highest(static_cast<std::uint8_t>(st.irr & ~st.imr));
    if (st.init_step != 0 || request >= highest(st.isr)) {
        ack = {PIC_SPURIOUS_LEVEL, static_cast<std::uint8_t>(st.vector_base | PIC_SPURIOUS_LEVEL), true};
    } else {
        st.irr = static_cast<std::uint8_t>(st.irr & ~bit(request));
        if ((st.icw4 & ICW4_AEOI) == 0)
            st.isr = static_cast<std::uint8_t>(st.isr | bit(request));
        ack = {static_cast<std::uint8_t>(request), static_cast<std::uint8_t>(st.vector_base | request), false};
    }
    if (trace.on(trace_device::pic, trace_category::irq))
        trace.emitf(trace_device::pic, trace_category::irq, cmd_port, ack.vector, "acknowledge IR%d vector 0x%02X%s",
                    ack.level, ack.vector, ack.spurious ? " (spurious)" : "");
    update_irq();
    return ack;
}

void pic8259::load(const pic8259_state& s) {
    st = s;
    update_irq();
}

std::uint8_t pic8259::io_read(std::uint16_t port) {
    if (port == imr_port)
        return st.imr;
    return st.read_isr ? st.isr : st.irr;
}

void pic8259::io_write(std::uint16_t port, std::uint8_t value) {
    if (port == imr_port)
        write_data(value);
    else
        write_command(value);
}

void pic8259::end_of_interrupt(int level, const char* what) {
    if (level < 8)
        st.isr = static_cast<std::uint8_t>(st.isr & ~bit(level));
    if (trace.on(trace_device::pic, trace_category::irq))
        trace.emitf(trace_device::pic, trace_category::irq, cmd_port, st.isr, "%s (IR%d)", what, level);
}

void pic8259::write_command(std::uint8_t value) {
    if ((value & ICW1_INIT) != 0) {
        // ICW1 starts the sequence: mask, requests and service all cleared,
        // the edge detectors rearmed (an input must rise again to request).
        st.icw1 = value;
        st.imr = 0;
        st.irr = 0;
        st.isr = 0;
        st.inputs = 0;
        st.read_isr = false;
        if ((value & ICW1_IC4) == 0)
            st.icw4 = 0;
        st.init_step = 2;
        if (trace.on(trace_device::pic, trace_category::state))
            trace.emit(trace_device::pic, trace_category::state, cmd_port, value, "ICW1");
    } else if ((value & OCW_KIND_MASK) == OCW3_SELECT) {
        if ((value & OCW3_RR) != 0)
            st.read_isr = (value & OCW3_RIS) != 0;
    } else if ((value & (OCW2_EOI | OCW2_R)) == OCW2_EOI) {
        if ((value & OCW2_SL) != 0)
            end_of_interrupt(value & OCW2_LEVEL_MASK, "specific end of interrupt");
        else
            end_of_interrupt(highest(st.isr), "end of interrupt");
    }
    // Rotations and set-priority commands are not modelled.
    update_irq();
}

void pic8259::write_data(std::uint8_t value) {
    switch (st.init_step) {
    case 2:
        st.vector_base = static_cast<std::uint8_t>(value & ICW2_BASE_MASK);
        if ((st.icw1 & ICW1_SNGL) == 0)
            st.init_step = 3;
        else
            st.init_step = (st.icw1 & ICW1_IC4) != 0 ? 4 : 0;
        break;
    case 3: // ICW3: cascading is not modelled
        st.init_step = (st.icw1 & ICW1_IC4) != 0 ? 4 : 0;
        break;
    case 4:
        st.icw4 = value;
        st.init_step = 0;
        break;
    default:
        st.imr = value;
        if (trace.on(trace_device::pic, trace_category::state))
            trace.emit(trace_device::pic, trace_category::state, imr_port, value, "mask");
        break;
    }
    update_irq();
}

} // namespace sim
