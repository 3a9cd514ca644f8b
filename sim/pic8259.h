#pragma once
// An 8259A-type programmable interrupt controller, single (no cascade), in
// 8086 mode, as the two programs and the bench's start-up use it.
//
// Register map (A0 is the second port of the pair):
//   A0=0 write  ICW1 (bit 4 set), OCW2 (bits 4-3 = 00), OCW3 (bits 4-3 = 01)
//   A0=0 read   IRR, or ISR after an OCW3 with RR=1 RIS=1
//   A0=1 write  OCW1: the interrupt mask register IMR, written whole;
//               during initialisation ICW2, then ICW3 (if not single), ICW4 (if IC4)
//   A0=1 read   IMR
//
// Modelled: IMR, IRR (edge-triggered: a rising input latches its request,
// masked or not), ISR, fixed priorities (IR0 highest), the non-specific and
// the specific end of interrupt, automatic end of interrupt (ICW4 AEOI), the
// OCW3 register-read select, the ICW1..ICW4 sequence (ICW1 clears IMR, IRR
// and ISR; ICW2 sets the vector base), the INT output and the acknowledge
// cycle. The vector is the base with the input number in its low three bits.
//
// Not modelled (accepted and ignored): level-triggered mode (ICW1 LTIM),
// cascading (ICW1 SNGL clear, ICW3; ICW4 BUF, M/S, SFNM), 8080 mode (ICW1
// without IC4, ICW4 uPM clear), rotating priorities and set priority (OCW2
// R: the whole command is ignored, its end of interrupt too), special mask
// mode and poll mode (OCW3 ESMM/SMM, P: the next read gives IRR or ISR, not
// the poll word). A write that asks for one of these is told of in the
// trace, category unmodelled, with the port and the value written; the
// table is in pic8259.cpp. An input that falls again before the acknowledge
// still requests; the real part would then answer with a spurious IR7.
#include <cstddef>
#include <cstdint>

#include "sim/io_device.h"
#include "sim/irq_line.h"
#include "sim/trace.h"

namespace sim {

// What a write is, by port and, on A0=0, by bits 4-3 (or during
// initialisation by the step).
enum class pic_register : std::uint8_t { icw1, icw2, icw3, icw4, ocw1, ocw2, ocw3 };

inline constexpr std::uint8_t ICW1_IC4 = 0x01;  // an ICW4 follows
inline constexpr std::uint8_t ICW1_SNGL = 0x02; // single controller: no ICW3
inline constexpr std::uint8_t ICW1_ADI = 0x04;  // 8080 call address interval (not modelled)
inline constexpr std::uint8_t ICW1_LTIM = 0x08; // level-triggered (not modelled)
inline constexpr std::uint8_t ICW1_INIT = 0x10; // marks a command-port write as ICW1
inline constexpr std::uint8_t ICW2_BASE_MASK = 0xF8; // T7-T3
inline constexpr std::uint8_t ICW4_UPM = 0x01;  // 8086 mode (clear: 8080 mode, not modelled)
inline constexpr std::uint8_t ICW4_AEOI = 0x02; // automatic end of interrupt
inline constexpr std::uint8_t ICW4_MS = 0x04;   // buffered master (not modelled)
inline constexpr std::uint8_t ICW4_BUF = 0x08;  // buffered mode (not modelled)
inline constexpr std::uint8_t ICW4_SFNM = 0x10; // special fully nested mode (not modelled)
inline constexpr std::uint8_t OCW2_EOI = 0x20;
inline constexpr std::uint8_t OCW2_SL = 0x40;   // specific: bits 2-0 name the level
inline constexpr std::uint8_t OCW2_R = 0x80;    // rotate (not modelled)
inline constexpr std::uint8_t OCW2_LEVEL_MASK = 0x07;
inline constexpr std::uint8_t OCW2_NONSPECIFIC_EOI = 0x20;
inline constexpr std::uint8_t OCW2_SPECIFIC_EOI = 0x60;
inline constexpr std::uint8_t OCW3_SELECT = 0x08; // marks a command-port write as OCW3
inline constexpr std::uint8_t OCW3_RIS = 0x01;    // with RR: read ISR (else IRR)
inline constexpr std::uint8_t OCW3_RR = 0x02;     // the read-register select is valid
inline constexpr std::uint8_t OCW3_P = 0x04;      // poll (not modelled)
inline constexpr std::uint8_t OCW3_SMM = 0x20;    // with ESMM: set special mask mode (not modelled)
inline constexpr std::uint8_t OCW3_ESMM = 0x40;   // SMM is valid
inline constexpr std::uint8_t OCW_KIND_MASK = 0x18;
inline constexpr std::uint8_t PIC_SPURIOUS_LEVEL = 7;

struct pic8259_state {
    std::uint8_t irr = 0;         // requests latched, not yet acknowledged
    std::uint8_t isr = 0;         // acknowledged, not yet ended
    std::uint8_t imr = 0;         // a set bit masks its input
    std::uint8_t inputs = 0;      // IR0..IR7 as last driven (for the edges)
    std::uint8_t icw1 = ICW1_SNGL | ICW1_IC4;
    std::uint8_t vector_base = 0; // ICW2, T7-T3
    std::uint8_t icw4 = ICW4_UPM;
    std::uint8_t init_step = 0;   // 0 operational, else the ICW (2, 3, 4) expected next
    bool read_isr = false;        // OCW3: the command port reads ISR
    bool int_out = false;         // the INT output as update_irq() last set it
};

template <class F>
void visit_fields(const pic8259_state& s, F&& field) {
    field("irr", s.irr);
    field("isr", s.isr);
    field("imr", s.imr);
    field("inputs", s.inputs);
    field("icw1", s.icw1);
    field("vector_base", s.vector_base);
    field("icw4", s.icw4);
    field("init_step", s.init_step);
    field("read_isr", s.read_isr);
    field("int_out", s.int_out);
}

// The rules every state keeps; nullptr when they hold, else the one broken:
//  - init_step is 0, or the ICW expected next: 2; 3 only when ICW1 said
//    cascaded (SNGL clear); 4 only when ICW1 asked for an ICW4 (IC4);
//  - the vector base has its low three bits clear (ICW2 gives T7-T3 only);
//  - while initialising, nothing is masked and nothing is in service (ICW1
//    cleared both; only ICWs have been written since, and an acknowledge
//    meanwhile is spurious);
//  - with automatic end of interrupt nothing is in service;
//  - INT is high exactly when the controller is not being initialised and
//    its highest unmasked request outranks everything in service.
// Every one of IR0..IR7 is modelled, so any bits of IRR, ISR and the inputs
// may be set.
const char* pic8259_inconsistency(const pic8259_state& s);

// The features the model does not have, as the trace names them ("not
// modelled: <name>"), by their row in its table.
std::size_t pic_unmodelled_count();
const char* pic_unmodelled_name(std::size_t row); // "?" beyond the table

// What the acknowledge cycle gives the processor.
struct pic_acknowledge {
    std::uint8_t level;  // the input taken, 0..7
    std::uint8_t vector; // vector_base | level
    bool spurious;       // no request was pending: IR7's vector, no ISR bit set
};

class pic8259 final : public io_device {
public:
    // command_port is A0=0, mask_port A0=1.
    pic8259(std::uint16_t command_port, std::uint16_t mask_port, tracer& trace);

    // INT, active high: a request the processor should take. Recomputed by
    // update_irq() after every change.
    irq_line int_line{"PIC INT"};
    bool int_output() const { return st.int_out; }

    // IR0..IR7, active high; a rising edge latches the request in IRR.
    void set_input(int level, bool high);

    // What the machine's start-up code does before a program runs: ICW1
    // (edge, single, ICW4 follows), ICW2 = base, ICW4 = 8086 mode, then OCW1
    // with mask. The programs themselves never initialise the controller.
    void initialise(std::uint8_t vector_base, std::uint8_t mask);

    // The processor's two INTA pulses: the highest request that is unmasked
    // and above everything in service moves from IRR to ISR.
    pic_acknowledge acknowledge();

    const pic8259_state& state() const { return st; }
    // Loads a whole state (for tests and restores); false, and nothing
    // loaded, if it is not consistent (pic8259_inconsistency). INT follows
    // the loaded int_out.
    [[nodiscard]] bool load(const pic8259_state& s);

    std::uint8_t io_read(std::uint16_t port) override;
    void io_write(std::uint16_t port, std::uint8_t value) override;

    std::uint16_t command_port() const { return cmd_port; }
    std::uint16_t mask_port() const { return imr_port; }

private:
    void update_irq();
    void write_command(std::uint8_t value);
    void write_data(std::uint8_t value);
    void end_of_interrupt(int level, trace_kind what);
    void report_unmodelled(pic_register reg, std::uint16_t port, std::uint8_t value);
    void check() const;

    pic8259_state st;
    std::uint16_t cmd_port;
    std::uint16_t imr_port;
    tracer& trace;
};

} // namespace sim
