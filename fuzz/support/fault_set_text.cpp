/*
 * Writes a fault set out as lines of text, one for each fault, with its fields as name=number
 * pairs. The parts come in a fixed order and entries in the order their containers hold them, so
 * equal sets give equal text. Most parts appear only when a fault is present, but the firmware
 * line is always written, so the result is never empty. A field added to the fault set has to be
 * added here too, or two sets that differ in it will look the same.
 */
#include "fuzz/support/fault_set_text.h"

#include <cstdio>
#include <initializer_list>

#include "sim/serial_cable.h"

using namespace sim;

namespace {

// Both calls return the object itself, so a line is written as one chain: line() opens it and each
// further pair of brackets appends a field to it.
struct text_out {
    std::string s;
    text_out& operator()(const char* name, unsigned long long v) {
        char item[64];
        // The longest name used below has 23 characters; with the space, the equals sign and 20
        // digits that makes 45, which fits. A name too long would be cut short, not written past
        // the end.
        std::snprintf(item, sizeof item, " %s=%llu", name, v);
        s += item;
        return *this;
    }
    text_out& line(const char* what) {
        // The line break goes in front of every line but the first, so the text does not end in
        // one.
        s += s.empty() ? "" : "\n";
        s += what;
        return *this;
    }
};

} // namespace

std::string fault_set_text(const fault_set& set) {
    text_out o;
    const card_faults& c = set.card;
    for (const auto& f : c.buffer.stuck_bits)
        o.line("buffer.stuck_bit")("address", f.address)("bit", f.bit)("value", f.value);
    for (const auto& f : c.buffer.transitions)
        o.line("buffer.transition")("address", f.address)("bit", f.bit)("cannot_rise", f.cannot_rise);
    for (const auto& f : c.buffer.address_stuck)
        o.line("buffer.address_stuck")("line", f.line)("value", f.value);
    for (const auto& f : c.buffer.address_shorts)
        o.line("buffer.address_short")("a", f.a)("b", f.b)("kind", static_cast<unsigned>(f.kind));
    for (const auto& f : c.buffer.data_shorts)
        o.line("buffer.data_short")("a", f.a)("b", f.b)("kind", static_cast<unsigned>(f.kind));
    for (const auto& f : c.buffer.couplings)
        o.line("buffer.coupling")("aggressor", f.aggressor)("victim", f.victim)("bit", f.bit)(
            "trigger", static_cast<unsigned>(f.trigger))("effect", static_cast<unsigned>(f.effect));
    for (const auto& f : c.cpu.stuck_bits)
        o.line("cpu.stuck_bit")("address", f.address)("bit", f.bit)("value", f.value);
    for (const auto& f : c.cpu.transitions)
        o.line("cpu.transition")("address", f.address)("bit", f.bit)("cannot_rise", f.cannot_rise);
    for (const auto& f : c.cpu.initial)
        o.line("cpu.initial")("address", f.address)("value", f.value);
    // Tests whether a version is set, not its value, so a version of 0 still gets its line.
    if (c.cpu.version)
        o.line("cpu.version")("value", *c.cpu.version);
    for (const auto& f : c.switches.stuck)
        o.line("switches.stuck")("number", f.number)("down", f.down);
    if (c.irq.dead)
        o.line("irq.dead");
    const firmware_faults& fw = c.firmware;
    // The identity is shifted up by one so that 0 can mean none: identity 0 prints as 1, and 63 as
    // 64.
    o.line("firmware")("never_ready", fw.never_ready)("first_byte_only", fw.first_byte_only)(
        "identity_stale", fw.identity_stale)("switches_fail_once_down", fw.switches_fail_once_down)(
        "identity", fw.identity ? *fw.identity + 1u : 0u);
    for (auto code : fw.silent)
        o.line("firmware.silent")("code", code);
    for (const auto& f : fw.open_fails)
        o.line("socket.open_fails")("id", static_cast<unsigned long long>(f.id))("status", f.status);
    for (int id : fw.never_delivers)
        o.line("socket.never_delivers")("id", static_cast<unsigned long long>(id));
    if (fw.transmit_status)
        o.line("firmware.transmit_status")("status", *fw.transmit_status);
    if (fw.switch_high_bits != 0)
        o.line("switches.high_bits")("bits", fw.switch_high_bits);
    for (const auto& f : c.network.frames)
        o.line("network.frame")("kind", static_cast<unsigned>(f.kind))("index", f.index)("ppm", f.probability_ppm)(
            "incoming", f.incoming)("action", static_cast<unsigned>(f.action))("field", static_cast<unsigned>(f.field))(
            "byte", f.byte)("xor", f.xor_mask)("keep", f.keep);
    if (c.network.transmit_fails)
        o.line("network.transmit_fails");
    if (set.medium.absent)
        o.line("network.absent");
    for (auto a : set.medium.extra_stations)
        o.line("network.extra_station")("address", a);
    for (const auto& f : set.cable)
        o.line(to_string(f).c_str());
    if (set.machine_type)
        o.line("machine.type")("value", *set.machine_type);
    // The set's texts are written as well, so two sets that agree in all their fields but differ
    // in these still compare as different. The joined string is a temporary, and line() copies it
    // before it goes.
    for (const auto& t : set.texts)
        o.line(("text " + t).c_str());
    return o.s;
}
