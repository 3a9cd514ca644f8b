/*
 * Turns input edges and port writes into one INT level and hands out vectors when the processor
 * acknowledges. The registers live in a single pic8259_state; set_input, acknowledge and the two
 * write functions change it, then call update_irq, which derives INT from it and drives int_line.
 * Only after that may check run, because the consistency rules include INT itself. Port writes are
 * sorted by port, then by their bits or by the initialisation step, and those that ask for
 * something not modelled are also matched against a table for the trace.
 */
#include "sim/pic8259.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace sim {

namespace {

// The highest-priority (lowest-numbered) bit set in bits, or 8 when none is.
int highest(std::uint8_t bits) {
    for (unsigned level = 0; level < 8; ++level)
        if ((static_cast<unsigned>(bits) >> level & 1u) != 0)
            return static_cast<int>(level);
    // 8 ranks below every real level, so callers can compare results without a separate test for
    // an empty register.
    return 8;
}

std::uint8_t bit(int level) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(level)); }

// What INT should be: an unmasked request above everything in service, and
// the controller not in the middle of its initialisation.
bool int_level(const pic8259_state& s) {
    if (s.init_step != 0)
        return false;
    const int request = highest(static_cast<std::uint8_t>(s.irr & ~s.imr));
    // Strictly above: a request at the level already in service has to wait for its end of
    // interrupt. With irr 0x28, imr 0x08 and isr 0x40 the request is 5 and the service level 6, so
    // INT is high. With no request the left side is 8, which is never below the right.
    return request < highest(s.isr);
}

// What a program may ask of the controller that the model does not do: a
// write to reg uses the feature when (value & mask) == match. Each use is
// told once, in this order, by report_unmodelled.
struct unmodelled_feature {
    pic_register reg;
    std::uint8_t mask;
    // A match of 0 means the feature is asked for by a clear bit: ICW1 0x11 & ICW1_SNGL gives 0,
    // so it hits the cascading row.
    std::uint8_t match;
    const char* name;
};

// The row index is what the trace event carries as its feature, and pic_unmodelled_name turns it
// back into text, so moving a row changes the meaning of numbers already recorded.
constexpr unmodelled_feature UNMODELLED[] = {
    {pic_register::icw1, ICW1_LTIM, ICW1_LTIM, "level-triggered mode (ICW1 LTIM): the inputs stay edge-triggered"},
    {pic_register::icw1, ICW1_SNGL, 0, "cascading (ICW1 SNGL clear): the ICW3 that follows is ignored"},
    {pic_register::icw1, ICW1_IC4, 0, "8080 mode (ICW1 IC4 clear): the acknowledge still gives an 8086 vector"},
    {pic_register::icw4, ICW4_UPM, 0, "8080 mode (ICW4 uPM clear): the acknowledge still gives an 8086 vector"},
    {pic_register::icw4, ICW4_BUF, ICW4_BUF, "buffered mode (ICW4 BUF, M/S)"},
    {pic_register::icw4, ICW4_SFNM, ICW4_SFNM, "special fully nested mode (ICW4 SFNM)"},
    {pic_register::ocw2, OCW2_R, OCW2_R, "rotating priorities or set priority (OCW2 R): the command is ignored"},
    {pic_register::ocw3, OCW3_ESMM | OCW3_SMM, OCW3_ESMM | OCW3_SMM, "special mask mode (OCW3 ESMM, SMM)"},
    {pic_register::ocw3, OCW3_P, OCW3_P, "poll mode (OCW3 P): the next read gives IRR or ISR, not the poll word"},
};

} // namespace

const char* pic8259_inconsistency(const pic8259_state& s) {
    switch (s.init_step) {
    case 0:
    case 2:
        break;
    case 3:
        if ((s.icw1 & ICW1_SNGL) != 0)
            return "an ICW3 is expected although ICW1 said single";
        break;
    case 4:
        if ((s.icw1 & ICW1_IC4) == 0)
            return "an ICW4 is expected although ICW1 said none follows";
        break;
    default:
        return "the initialisation step is none of 0 (operational), 2, 3 and 4";
    }
    if ((s.vector_base & ~ICW2_BASE_MASK) != 0)
        return "the vector base has bits set in its low three bits";
    if (s.init_step != 0 && (s.imr != 0 || s.isr != 0))
        return "the mask or the in-service register is set in the middle of the initialisation";
    if ((s.icw4 & ICW4_AEOI) != 0 && s.isr != 0)
        return "an interrupt is in service under automatic end of interrupt";
    // int_out is stored, not computed when read, so any change to irr, isr, imr or init_step
    // breaks this rule until update_irq has run.
    if (s.int_out != int_level(s))
        return "INT must be high exactly when an unmasked request outranks everything in service";
    return nullptr;
}

pic8259::pic8259(std::uint16_t command_port, std::uint16_t mask_port, tracer& t)
    : cmd_port(command_port), imr_port(mask_port), trace(t) {}

// Ends the process on a broken state instead of running on with it. Call it only after update_irq;
// between a register change and that call the INT rule may not hold.
void pic8259::check() const {
    if (const char* broken = pic8259_inconsistency(st)) {
        std::fprintf(stderr, "pic at 0x%02X: inconsistent state: %s\n", cmd_port, broken);
        std::abort();
    }
}

void pic8259::update_irq() {
    const bool level = int_level(st);
    if (level != st.int_out && trace.on(trace_device::pic, trace_category::irq))
        trace.emit(trace_device::pic, level ? trace_kind::pic_int_high : trace_kind::pic_int_low, cmd_port, level ? 1 : 0);
    // Stored before the line is driven, because set calls the sink at once and a sink that asks
    // int_output() must see the new level. set itself drops repeats of the same level.
    st.int_out = level;
    int_line.set(level);
}

// Levels outside 0..7 are ignored, which also keeps the shift in bit() in range. A falling input
// only updates inputs; its latched request stays in irr.
void pic8259::set_input(int level, bool high) {
    if (level < 0 || level > 7)
        return;
    const std::uint8_t b = bit(level);
    const bool was_high = (st.inputs & b) != 0;
    st.inputs = static_cast<std::uint8_t>(high ? (st.inputs | b) : (st.inputs & ~b));
    // Only a change from low to high latches. An input held high after its request was
    // acknowledged does not request again until it has fallen and risen.
    if (high && !was_high) {
        st.irr = static_cast<std::uint8_t>(st.irr | b);
        if (trace.on(trace_device::pic, trace_category::irq))
            trace.emit(trace_device::pic, (st.imr & b) != 0 ? trace_kind::pic_request_masked : trace_kind::pic_request,
                       cmd_port, st.irr, {.level = static_cast<std::uint8_t>(level)});
    }
    update_irq();
    check();
}

// Goes through the ordinary write paths, so the order matters: the ICW1 sets the step to 2, the
// base moves it to 4 (single, so no ICW3), the ICW4 moves it to 0, and only then is the last write
// taken as the mask.
void pic8259::initialise(std::uint8_t vector_base, std::uint8_t mask) {
    write_command(ICW1_INIT | ICW1_SNGL | ICW1_IC4);
    write_data(vector_base);
    write_data(ICW4_UPM);
    write_data(mask);
    check();
}

pic_acknowledge pic8259::acknowledge() {
    pic_acknowledge ack{};
    const int request = highest(static_cast<std::uint8_t>(st.irr & ~st.imr));
    // The same comparison as int_level, reversed. The step is tested too because an input may
    // latch a request during initialisation, and taking it would set isr in the middle of the
    // sequence. The spurious answer leaves irr and isr as they were.
    if (st.init_step != 0 || request >= highest(st.isr)) {
        ack = {PIC_SPURIOUS_LEVEL, static_cast<std::uint8_t>(st.vector_base | PIC_SPURIOUS_LEVEL), true};
    } else {
        // request is below highest(isr), which is at most 8, so here it is 0..7. With vector_base
        // 0x08 and request 3 the vector is 0x0B.
        st.irr = static_cast<std::uint8_t>(st.irr & ~bit(request));
        // Under automatic end of interrupt the level never enters isr, so another unmasked request
        // of any level can keep INT high straight after this acknowledge.
        if ((st.icw4 & ICW4_AEOI) == 0)
            st.isr = static_cast<std::uint8_t>(st.isr | bit(request));
        ack = {static_cast<std::uint8_t>(request), static_cast<std::uint8_t>(st.vector_base | request), false};
    }
    if (trace.on(trace_device::pic, trace_category::irq))
        trace.emit(trace_device::pic, ack.spurious ? trace_kind::pic_acknowledge_spurious : trace_kind::pic_acknowledge,
                   cmd_port, ack.vector, {.level = ack.level});
    update_irq();
    check();
    return ack;
}

bool pic8259::load(const pic8259_state& s) {
    if (pic8259_inconsistency(s) != nullptr)
        return false;
    st = s;
    // int_out is driven as loaded, without recomputing, since the consistency test has just shown
    // that it matches the registers.
    int_line.set(st.int_out);
    return true;
}

// Any port other than the mask port reads as the command port. Reading changes nothing in the
// state.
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
    check();
}

void pic8259::report_unmodelled(pic_register reg, std::uint16_t port, std::uint8_t value) {
    if (!trace.on(trace_device::pic, trace_category::unmodelled))
        return;
    // No stop at the first match, as one write can ask for several features: ICW1 0x18 sets LTIM
    // and leaves SNGL and IC4 clear, which gives three events.
    for (std::size_t row = 0; row < std::size(UNMODELLED); ++row) {
        const unmodelled_feature& f = UNMODELLED[row];
        if (f.reg == reg && (value & f.mask) == f.match)
            trace.emit(trace_device::pic, trace_kind::pic_not_modelled, port, value,
                       {.feature = static_cast<std::uint8_t>(row)});
    }
}

std::size_t pic_unmodelled_count() { return std::size(UNMODELLED); }

const char* pic_unmodelled_name(std::size_t row) { return row < std::size(UNMODELLED) ? UNMODELLED[row].name : "?"; }

void pic8259::end_of_interrupt(int level, trace_kind what) {
    // highest gives 8 when nothing is in service; such a command clears nothing but is still
    // traced, with level 8.
    if (level < 8)
        st.isr = static_cast<std::uint8_t>(st.isr & ~bit(level));
    if (trace.on(trace_device::pic, trace_category::irq))
        trace.emit(trace_device::pic, what, cmd_port, st.isr, {.level = static_cast<std::uint8_t>(level)});
}

void pic8259::write_command(std::uint8_t value) {
    // Tested first because bit 3 means LTIM in an ICW1 but selects OCW3 otherwise. An ICW1 is
    // accepted at any step and restarts the sequence.
    if ((value & ICW1_INIT) != 0) {
        // ICW1 starts the sequence: mask, requests and service all cleared,
        // the edge detectors rearmed (an input must rise again to request).
        st.icw1 = value;
        st.imr = 0;
        st.irr = 0;
        st.isr = 0;
        st.inputs = 0;
        st.read_isr = false;
        // With no ICW4 to come, the old one must not linger, or its AEOI bit would stay in force.
        // Otherwise it is kept until step 4 overwrites it.
        if ((value & ICW1_IC4) == 0)
            st.icw4 = 0;
        st.init_step = 2;
        if (trace.on(trace_device::pic, trace_category::state))
            trace.emit(trace_device::pic, trace_kind::pic_icw1, cmd_port, value);
        report_unmodelled(pic_register::icw1, cmd_port, value);
    } else if ((value & OCW_KIND_MASK) == OCW3_SELECT) {
        // Without RR the earlier choice between IRR and ISR stands.
        if ((value & OCW3_RR) != 0)
            st.read_isr = (value & OCW3_RIS) != 0;
        report_unmodelled(pic_register::ocw3, cmd_port, value);
    } else {
        // OCW2. Rotations and set-priority commands are not modelled.
        if ((value & (OCW2_EOI | OCW2_R)) == OCW2_EOI) {
            if ((value & OCW2_SL) != 0)
                end_of_interrupt(value & OCW2_LEVEL_MASK, trace_kind::pic_specific_end_of_interrupt);
            else
                end_of_interrupt(highest(st.isr), trace_kind::pic_end_of_interrupt);
        }
        report_unmodelled(pic_register::ocw2, cmd_port, value);
    }
    update_irq();
}

// The step decides what the value means. After ICW1 0x13 the writes are base, ICW4, mask; after
// 0x11 an ICW3 comes between base and ICW4; after 0x12 the base alone completes the sequence.
void pic8259::write_data(std::uint8_t value) {
    switch (st.init_step) {
    case 2:
        st.vector_base = static_cast<std::uint8_t>(value & ICW2_BASE_MASK);
        if ((st.icw1 & ICW1_SNGL) == 0)
            st.init_step = 3;
        else
            st.init_step = (st.icw1 & ICW1_IC4) != 0 ? 4 : 0;
        break;
    case 3: // ICW3: cascading is not modelled (the trace told of it at ICW1)
        st.init_step = (st.icw1 & ICW1_IC4) != 0 ? 4 : 0;
        break;
    case 4:
        st.icw4 = value;
        st.init_step = 0;
        report_unmodelled(pic_register::icw4, imr_port, value);
        break;
    default:
        st.imr = value;
        if (trace.on(trace_device::pic, trace_category::state))
            trace.emit(trace_device::pic, trace_kind::pic_mask, imr_port, value);
        break;
    }
    // Leaving the last step can raise INT at once: requests latched during the sequence were held
    // back by init_step, and the mask is still 0.
    update_irq();
}

} // namespace sim
