#include "sim/virtual_machine.h"

#include "sim/timing.h"

namespace sim {

namespace {

// The type-1 board's vector PROM: IR n gives 0x50 + n, with IR3 and IR5
// swapped so that the card (IR5) arrives through 0x53.
constexpr std::uint8_t TYPE1_VECTOR_PROM[8] = {0x50, 0x51, 0x52, 0x55, 0x54, 0x53, 0x56, 0x57};

} // namespace

virtual_machine::virtual_machine(std::uint8_t machine_type, std::uint32_t source)
    : sched(source), tr(&sched), io(tr), serial(sched, tr, timing::LINK_CLOCK_HZ), type(machine_type) {
    mem.set_machine_type(machine_type);
    io.map(SIO_DATA_PORT, serial);
    io.map(SIO_CONTROL_PORT, serial);

    if (machine_type == MACHINE_TYPE_0) {
        controller = std::make_unique<pic8259>(TYPE0_PIC_COMMAND_PORT, TYPE0_PIC_MASK_PORT, tr);
        card_level = TYPE0_CARD_INPUT;
    } else if (machine_type == MACHINE_TYPE_1) {
        controller = std::make_unique<pic8259>(TYPE1_PIC_COMMAND_PORT, TYPE1_PIC_MASK_PORT, tr);
        card_level = TYPE1_CARD_INPUT;
        for (int i = 0; i < 8; ++i)
            board_vectors[i] = TYPE1_VECTOR_PROM[i];
        board_supplies_vector = true;
    }
    if (controller != nullptr) {
        // The start-up code: base 0x50, every input unmasked (nothing else
        // is wired to the controller; machine_setup masks the card itself).
        controller->initialise(PIC_VECTOR_BASE, 0x00);
        io.map(controller->command_port(), *controller);
        io.map(controller->mask_port(), *controller);
    }
}

virtual_machine::~virtual_machine() { uninstall(); }

void virtual_machine::install() {
    hw_install(this);
    installed = true;
}

// Clears the installed machine only if it is still this one, so a machine installed later stays in
// place. A second call does nothing.
void virtual_machine::uninstall() {
    if (installed && hw_installed() == this)
        hw_install(nullptr);
    installed = false;
}

void virtual_machine::take_interrupt() {
    const pic_acknowledge ack = controller->acknowledge();
    const std::uint8_t vector = board_supplies_vector ? board_vectors[ack.level] : ack.vector;
    const far_address entry = mem.vector(vector);
    ++count.interrupts;
    if (tr.on(trace_device::cpu, trace_category::irq))
        tr.emit(trace_device::cpu, trace_kind::cpu_interrupt, vector, entry.offset, {.word = entry.segment});

    interrupt_flag = false; // the processor enters every handler with IF clear
    ++handler_depth;
    sched.advance(timing::INTERRUPT_ENTRY);
    const bool ran = enter_handler(entry);
    --handler_depth;
    if (!ran) {
        has_crashed = true;
        const vm_crash crash{sched.now(), vector, entry};
        if (tr.on(trace_device::cpu, trace_category::crash))
            tr.emit(trace_device::cpu, trace_kind::cpu_no_handler, vector, entry.offset, {.word = entry.segment});
        if (on_crash)
            on_crash(*this, crash);
        stop_for_ever();
    }
    sched.advance(timing::INTERRUPT_RETURN);
    interrupt_flag = true; // IRET restores the flags pushed on entry
}

std::uint8_t virtual_machine::memory_read(std::uint32_t linear) {
    boundary(timing::MEMORY_ACCESS);
    ++count.memory_accesses;
    const std::uint8_t value = mem.read(linear);
    if (tr.on(trace_device::memory, trace_category::access))
        tr.emit(trace_device::memory, trace_kind::memory_read, linear & HOST_ADDRESS_MASK, value);
    return value;
}

void virtual_machine::memory_write(std::uint32_t linear, std::uint8_t value) {
    boundary(timing::MEMORY_ACCESS);
    ++count.memory_accesses;
    if (tr.on(trace_device::memory, trace_category::access))
        tr.emit(trace_device::memory, trace_kind::memory_write, linear & HOST_ADDRESS_MASK, value);
    mem.write(linear, value);
}

void virtual_machine::halt() {
    has_halted = true;
    if (tr.on(trace_device::cpu, trace_category::state))
        tr.emit(trace_device::cpu, trace_kind::cpu_halt, 0, 0);
    if (on_halt)
        on_halt(*this);
    for (;;)
        boundary(timing::HALT_STEP);
}

void virtual_machine::stop_for_ever() {
    // Nothing runs any more: no instruction boundary, so no interrupt either.
    for (;;)
        sched.advance(timing::HALT_STEP);
}

} // namespace sim
