#pragma once
// The virtual machine of one station: a 16-bit real-mode host with its I/O
// bus, a megabyte of memory, the 8259A-type interrupt controller and the
// Z80-SIO channel of the coordination link, running on virtual time. It is
// the hw_machine behind the platform primitives; the card plugs into its
// bus (ports 0x120-0x127). Its lines are wired in station_lines.h.
//
// Machine types (the byte at 0040:0001):
//   type 0      controller at 0x00 (command) / 0x02 (mask), base 0x50; the
//               card line on IR3 (mask bit 0x08): vector 0x50 + 3 = 0x53
//   type 1      controller at 0x68 / 0x6A, base 0x50; the card line on IR5
//               (mask bit 0x20). An 8086-mode 8259 would give 0x55 for IR5,
//               so the type-1 board answers the acknowledge cycle itself
//               from a vector PROM indexed by the input: IR n gives 0x50 + n
//               except IR3 -> 0x55 and IR5 -> 0x53 (swapped, so that every
//               input keeps a vector of its own). The card arrives through 0x53.
//   type 2, any other   no interrupt controller on the bus (its ports read
//               0xFF, writes go nowhere); the card line is not connected.
//   The SIO channel sits at 0x60 / 0x62 on every type.
//
// One primitive, in this order:
//   1. the clock advances by the primitive's cost (timing.h) and every event
//      due by the new instant runs, in key order;
//   2. the instruction boundary: if interrupts are enabled and the
//      controller's INT is high, the processor acknowledges, fetches the
//      vector table entry (offset then segment, low bytes first) from host
//      memory and enters the handler with interrupts disabled (costing
//      INTERRUPT_ENTRY first); the handler's own primitives run through
//      these same steps; its return (INTERRUPT_RETURN) enables them again;
//   3. the access itself, at the instant the clock now shows.
// A vector that points at no handler is a crash: the crash hook hears of it,
// the trace records it (cpu, crash), and the processor runs nothing more.
//
// Halt: the halt hook runs (the bench reports the halt; tests throw out of
// it); if it returns, or without one, the processor idles for ever, the
// clock advancing by HALT_STEP a turn, interrupts still taken.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/machine.h"
#include "sim/clock.h"
#include "sim/host_memory.h"
#include "sim/io_bus.h"
#include "sim/irq_line.h"
#include "sim/pic8259.h"
#include "sim/sio_channel.h"
#include "sim/timing.h"
#include "sim/trace.h"

namespace sim {

inline constexpr std::uint8_t MACHINE_TYPE_0 = 0;
inline constexpr std::uint8_t MACHINE_TYPE_1 = 1;
inline constexpr std::uint8_t MACHINE_TYPE_2 = 2;
inline constexpr std::uint16_t TYPE0_PIC_COMMAND_PORT = 0x00;
inline constexpr std::uint16_t TYPE0_PIC_MASK_PORT = 0x02;
inline constexpr std::uint16_t TYPE1_PIC_COMMAND_PORT = 0x68;
inline constexpr std::uint16_t TYPE1_PIC_MASK_PORT = 0x6A;
inline constexpr int TYPE0_CARD_INPUT = 3;
inline constexpr int TYPE1_CARD_INPUT = 5;
inline constexpr std::uint8_t PIC_VECTOR_BASE = 0x50;
inline constexpr std::uint8_t CARD_INTERRUPT_VECTOR = 0x53;

// A vector that led nowhere.
struct vm_crash {
    vtime at;
    std::uint8_t vector;
    far_address entry; // what the vector table held
};

// What the machine has done, for progress displays and benchmarks.
struct vm_counters {
    std::uint64_t port_reads = 0;
    std::uint64_t port_writes = 0;
    std::uint64_t memory_accesses = 0;
    std::uint64_t delay_steps = 0;
    std::uint64_t interrupts = 0;
};

class virtual_machine final : public hw_machine {
public:
    // source is the station's number on the bench (the scheduler's source).
    explicit virtual_machine(std::uint8_t machine_type, std::uint32_t source = 0);
    ~virtual_machine() override; // uninstalls itself if installed
    virtual_machine(const virtual_machine&) = delete;
    virtual_machine& operator=(const virtual_machine&) = delete;

    void install();   // for the primitives of this process
    void uninstall();

    std::uint8_t machine_type() const { return type; }
    scheduler& clock() { return sched; }
    tracer& trace() { return tr; }
    io_bus& bus() { return io; }
    host_memory& memory() { return mem; }
    sio_channel& sio() { return serial; }
    pic8259* pic() { return controller.get(); } // nullptr on types without one

    // The controller's input that the board gives the card's slot: IR3 on
    // type 0, IR5 on type 1; -1 on types without a controller.
    int card_input() const { return card_level; }
    // The vector the card's request arrives through, if it arrives at all.
    bool card_interrupt_wired() const { return controller != nullptr; }
    // INTR, active high: the line the processor samples at every
    // instruction boundary (the controller's INT, as station_lines.h wires
    // it; nullptr: nothing drives it, and no interrupt is taken).
    void connect_intr(const irq_line* line) { intr = line; }

    bool interrupts_enabled() const { return interrupt_flag; }
    bool in_handler() const { return handler_depth != 0; }
    bool halted() const { return has_halted; }
    bool crashed() const { return has_crashed; }
    const vm_counters& counters() const { return count; }

    using halt_hook = std::function<void(virtual_machine&)>;
    using crash_hook = std::function<void(virtual_machine&, const vm_crash&)>;
    void set_halt_hook(halt_hook hook) { on_halt = std::move(hook); }
    void set_crash_hook(crash_hook hook) { on_crash = std::move(hook); }
    // How the processor reaches a handler: the program's own handler table.
    // A program loaded as a module of its own has its own table.
    using handler_entry = bool (*)(far_address entry);
    void set_handler_entry(handler_entry enter) { enter_handler = enter; }

    // Lets virtual time pass with the processor doing nothing (no program
    // runs: a card-only station, or a test stepping the clock).
    void idle_until(vtime t) { sched.run_until(t); }

    // hw_machine. The port accesses and the delay step are the bulk of a
    // run (busy waits, mostly): defined here, and always inlined, so that
    // the station's machine makes each one without a call of its own.
    [[gnu::always_inline]] std::uint8_t port_in(std::uint16_t port) override {
        boundary(timing::PORT_ACCESS);
        ++count.port_reads;
        // The link's status poll, the commonest access of all, goes to the
        // channel without the bus's indirect call.
        if (io.device_at(port) == &serial)
            return io.read_from(serial, port);
        return io.read(port);
    }
    [[gnu::always_inline]] void port_out(std::uint16_t port, std::uint8_t value) override {
        boundary(timing::PORT_ACCESS);
        ++count.port_writes;
        io.write(port, value);
    }
    // The same, with a device of a final type that the caller knows on the
    // bus (the station's card) reached by a direct call, that can be inlined;
    // any other port as ever. `device` gives it once the boundary is past, so
    // that the link's poll keeps no register for it across the boundary.
    template <class Device> [[gnu::always_inline]] std::uint8_t port_in(Device&& device, std::uint16_t port) {
        boundary(timing::PORT_ACCESS);
        ++count.port_reads;
        io_device* at = io.device_at(port);
        if (at == &serial)
            return io.read_from(serial, port);
        if (auto& d = device(); at == &d)
            return io.read_from(d, port);
        return io.read(port);
    }
    template <class Device> [[gnu::always_inline]] void port_out(Device&& device, std::uint16_t port, std::uint8_t value) {
        boundary(timing::PORT_ACCESS);
        ++count.port_writes;
        if (auto& d = device(); io.device_at(port) == &d)
            io.write_to(d, port, value);
        else
            io.write(port, value);
    }
    std::uint8_t memory_read(std::uint32_t linear) override;
    void memory_write(std::uint32_t linear, std::uint8_t value) override;
    [[gnu::always_inline]] void delay_step() override {
        boundary(timing::DELAY_STEP);
        ++count.delay_steps;
    }
    // Passes of a delay loop. Those that could only move the clock (no event
    // due and the horizon not reached by the end of the pass, no interrupt
    // to take, the clock short of `until`) are made at once, the counter
    // left as they leave it; then one pass as delay_step makes it.
    [[gnu::always_inline]] void delay_passes(volatile std::int16_t* counter, vtime until) {
        const std::int16_t left = *counter;
        const vtime now = sched.now();
        const vtime end = std::min(sched.quiet_before(), until);
        if (left > 1 && end > now && !(interrupt_flag && intr != nullptr && intr->level())) {
            const vtime room = (end - now - 1) / timing::DELAY_STEP;
            const auto quiet = static_cast<std::int16_t>(std::min<vtime>(room, static_cast<vtime>(left - 1)));
            sched.run_until(now + static_cast<vtime>(quiet) * timing::DELAY_STEP);
            count.delay_steps += static_cast<std::uint64_t>(quiet);
            *counter = static_cast<std::int16_t>(left - quiet);
        }
        delay_step();
        *counter = static_cast<std::int16_t>(*counter - 1);
    }
    void delay_passes(volatile std::int16_t* counter) override { delay_passes(counter, VT_NEVER); }
    [[noreturn]] void halt() override;

private:
    // Steps 1 and 2 of a primitive.
    [[gnu::always_inline]] void boundary(vtime cost) {
        sched.advance(cost);
        if (interrupt_flag && intr != nullptr && intr->level())
            take_interrupt();
    }
    void take_interrupt();
    [[noreturn]] void stop_for_ever();

    scheduler sched;
    tracer tr;
    io_bus io;
    host_memory mem;
    sio_channel serial;
    std::unique_ptr<pic8259> controller;
    int card_level = -1;
    const irq_line* intr = nullptr;
    std::uint8_t board_vectors[8] = {};
    bool board_supplies_vector = false;
    std::uint8_t type;
    bool interrupt_flag = true;
    int handler_depth = 0;
    bool has_halted = false;
    bool has_crashed = false;
    bool installed = false;
    vm_counters count;
    halt_hook on_halt;
    crash_hook on_crash;
    handler_entry enter_handler = hw_enter_handler;
};

} // namespace sim
