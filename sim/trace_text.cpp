// A trace record's message, made from its kind and fields; and the check of
// a record that came from elsewhere.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "sim/pic8259.h"
#include "sim/serial_cable.h"
#include "sim/sio_channel.h"
#include "sim/trace.h"
#include "sim/wires.h"

namespace sim {

namespace {

// A byte that matches no case leaves the switch and gets the last return, so a frame with a
// damaged or foreign kind still has a name to print.
const char* frame_kind_name(std::uint8_t kind) {
    switch (static_cast<net_frame::kind>(kind)) {
    case net_frame::kind::poll: return "poll";
    case net_frame::kind::poll_answer: return "poll answer";
    case net_frame::kind::message: return "message";
    case net_frame::kind::ack: return "ack";
    case net_frame::kind::nak: return "nak";
    }
    return "unknown frame";
}

// The cast checks nothing; for a record from elsewhere it is the TRACE_ARG_DIRECTION check in
// trace_event_fault that keeps d in range.
const char* direction_name(std::uint8_t d) { return cable_direction_name(static_cast<cable_direction>(d)); }

// Called only for the five cable kinds that share one format in trace_text. The default stands for
// cable_replaced, so a further kind added to that group needs its own case here or it reads
// "replaced".
const char* cable_what(trace_kind k) {
    switch (k) {
    case trace_kind::cable_absent: return "no cable: lost";
    case trace_kind::cable_cut: return "cable cut: lost";
    case trace_kind::cable_dropped: return "dropped";
    case trace_kind::cable_bit_flipped: return "bit flipped";
    default: return "replaced";
    }
}

#if defined(__GNUC__)
// The format is argument 1 and its values start at argument 2, which lets the compiler check each
// call's arguments against its format.
__attribute__((format(printf, 1, 2)))
#endif
std::string print(const char* format, ...) {
    char text[192];
    std::va_list args;
    va_start(args, format);
    // The size includes the terminator, so a text longer than 191 characters is cut there and
    // still ends properly.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A variadic call does no conversion to the format's type: a uint8_t would arrive as int. Passing
// each number through here makes it the unsigned that %u and %X read.
unsigned u(std::uint32_t v) { return v; } // the formats print unsigned

} // namespace

// The sent and received messages add their verb to this; the lost, cut-short, changed and
// crowded-out ones name only the frame's kind, without its stations.
std::string trace_frame_text(const trace_args& a) {
    return print("%s %u -> %u", frame_kind_name(a.frame), u(a.from), u(a.to));
}

// What address, value and the arguments mean depends on the kind. For cpu_interrupt, address 0x0D,
// word 0x1234 and value 0x10 give "interrupt 0x0D -> 1234:0010". The switch has no default, so a
// compiler that warns about unhandled enumerators points out a kind added without a text.
std::string trace_text(const trace_event& e) {
    const trace_args& a = e.args;
    switch (e.kind) {
    case trace_kind::cpu_interrupt: return print("interrupt 0x%02X -> %04X:%04X", u(e.address), u(a.word), u(e.value));
    case trace_kind::cpu_no_handler:
        return print("vector 0x%02X points at %04X:%04X, where no handler lives: the machine has crashed", u(e.address),
                     u(a.word), u(e.value));
    case trace_kind::cpu_halt: return "halt";
    case trace_kind::port_in: return "in";
    case trace_kind::port_out: return "out";
    case trace_kind::bus_unmapped_read: return "read of a port no device answers: 0xFF";
    case trace_kind::bus_unmapped_write: return "write to a port no device answers: ignored";
    case trace_kind::memory_read: return "read";
    case trace_kind::memory_write: return "write";
    case trace_kind::pic_int_high: return "INT high";
    case trace_kind::pic_int_low: return "INT low";
    case trace_kind::pic_request: return print("IR%u rises: request latched", u(a.level));
    case trace_kind::pic_request_masked: return print("IR%u rises: request latched (masked)", u(a.level));
    case trace_kind::pic_acknowledge: return print("acknowledge IR%u vector 0x%02X", u(a.level), u(e.value));
    case trace_kind::pic_acknowledge_spurious:
        return print("acknowledge IR%u vector 0x%02X (spurious)", u(a.level), u(e.value));
    // With nothing in service the level is 8, and the text then reads "end of interrupt (IR8)".
    case trace_kind::pic_end_of_interrupt: return print("end of interrupt (IR%u)", u(a.level));
    case trace_kind::pic_specific_end_of_interrupt: return print("specific end of interrupt (IR%u)", u(a.level));
    case trace_kind::pic_icw1: return "ICW1";
    case trace_kind::pic_mask: return "mask";
    // The feature goes to the name lookup unchecked; trace_event_fault compares it with the
    // table's row count for records from elsewhere.
    case trace_kind::pic_not_modelled: return std::string("not modelled: ") + pic_unmodelled_name(a.feature);
    case trace_kind::sio_sent: return "sent";
    case trace_kind::sio_received: return "received";
    case trace_kind::sio_overrun: return "received: overrun";
    case trace_kind::sio_lost_receiver_off: return "lost: receiver off";
    case trace_kind::sio_overwritten: return "transmit buffer overwritten before it was sent";
    case trace_kind::sio_write_register: return print("WR%u", u(a.byte));
    case trace_kind::sio_channel_reset: return "channel reset";
    case trace_kind::sio_not_modelled: return std::string("not modelled: ") + sio_unmodelled_name(a.feature);
    case trace_kind::sio_reset_mid_character:
        return "not modelled: channel reset in the middle of a character (the far end still gets it whole)";
    case trace_kind::cable_absent:
    case trace_kind::cable_cut:
    case trace_kind::cable_dropped:
    case trace_kind::cable_bit_flipped:
    case trace_kind::cable_replaced:
        // The address is the character's number, printed in decimal here and in hex in the columns
        // of format_trace_event: character 12 shows there as 0x000C. A flipped bit might read
        // "character 12 0x41 -> 0x43", value first and then byte.
        return print("%s %s: character %u 0x%02X -> 0x%02X", direction_name(a.direction), cable_what(e.kind),
                     u(e.address), u(e.value), u(a.byte));
    case trace_kind::cable_lengthened:
        // With counts 2, 10, 13 and 3 and value 0x1A this reads "text 2 of 10 characters arrives
        // with 13, 3 of 0x1A before its end".
        return print("%s lengthened: text %u of %u characters arrives with %u, %u of 0x%02X before its end",
                     direction_name(a.direction), u(a.count[0]), u(a.count[1]), u(a.count[2]), u(a.count[3]),
                     u(e.value));
    case trace_kind::card_switches: return print("switches down 0x%02X, address %u", u(e.value), u(a.byte));
    case trace_kind::card_power_on: return "power on";
    case trace_kind::card_power_off: return "power off";
    case trace_kind::card_doorbell_lost: return "doorbell byte while not ready: lost";
    case trace_kind::card_doorbell_dropped: return "doorbell byte out of step: dropped";
    case trace_kind::card_irq_rises: return "IRQ rises";
    case trace_kind::card_irq_falls: return "IRQ falls";
    case trace_kind::firmware_command:
        return print("command 0x%02X at 0x%03X, reply to 0x%03X", u(e.value), u(e.address), u(a.word));
    // Here value holds the answer, so the command moves to byte; in firmware_command it is value
    // that holds the command.
    case trace_kind::firmware_answer: return print("command 0x%02X answered 0x%02X", u(a.byte), u(e.value));
    case trace_kind::firmware_never_answered: return "command never answered";
    case trace_kind::firmware_onchip: return "6801 on-chip register: not modelled, reads 0x00 and ignores writes";
    case trace_kind::firmware_status_changed:
        return print("transmission status 0x%02X answered as 0x%02X", u(a.byte), u(e.value));
    case trace_kind::message_undelivered: return "message taken, never delivered";
    case trace_kind::frame_lost: return print("%s frame lost", frame_kind_name(a.frame));
    case trace_kind::frame_cut_short:
        // The value is what gets through and count[0] the full length: 4 and 16 give "4 of 16 data
        // bytes".
        return print("%s frame cut short: %u of %u data bytes get through", frame_kind_name(a.frame), u(e.value),
                     u(a.count[0]));
    case trace_kind::frame_changed: return print("%s frame changed", frame_kind_name(a.frame));
    case trace_kind::frame_sent: return trace_frame_text(a) + " sent";
    case trace_kind::frame_received: return trace_frame_text(a) + " received";
    case trace_kind::frame_never_leaves: return "message frame never leaves the card";
    case trace_kind::frame_crowded_out:
        return print("%s dropped: more than %u frames at once wait for the firmware", frame_kind_name(a.frame),
                     u(a.count[0]));
    case trace_kind::operator_switch_down: return print("operator moves switch %u down", u(e.address));
    case trace_kind::operator_switch_up: return print("operator moves switch %u up", u(e.address));
    }
    // Reached only when kind holds a number that is no enumerator, which trace_event_fault reports
    // as its first fault.
    return "?";
}

// The order of the checks matters: kind and device are bounded first because the later tests use
// them as a table index and a shift count. The first fault found is the one returned.
const char* trace_event_fault(const trace_event& e) {
    const auto kind = static_cast<unsigned>(e.kind);
    // Kinds run from 0 to 56, so 57 is the first one refused; past this point the TRACE_KINDS
    // lookup stays inside the table.
    if (kind >= TRACE_KIND_COUNT)
        return "a kind the trace does not have";
    // Must come before trace_device_bit, where a device number of 32 or more would shift beyond
    // the width of the word.
    if (static_cast<unsigned>(e.device) >= TRACE_DEVICE_COUNT)
        return "a device the trace does not have";
    const trace_kind_spec& spec = TRACE_KINDS[kind];
    // The category repeats what the kind already fixes. make_trace_event copies it from the table,
    // so a difference means the record was not built that way or was altered since.
    if (e.category != spec.category)
        return "a category other than its kind's";
    // For example, port_in allows bus (bit 1) and card (bit 6), a mask of 0x42; a record from sio
    // has bit 4, 0x10, and the AND gives 0.
    if ((spec.devices & trace_device_bit(e.device)) == 0)
        return "a kind its device does not trace";
    const trace_args& a = e.args;
    // 8 passes because an end of interrupt with nothing in service carries it; 9 is the first
    // level refused.
    if ((spec.checks & TRACE_ARG_LEVEL) != 0 && a.level > 8)
        return "an 8259 input beyond IR7";
    // Holds as long as b_to_a has the highest value in cable_direction.
    if ((spec.checks & TRACE_ARG_DIRECTION) != 0 && a.direction > static_cast<std::uint8_t>(cable_direction::b_to_a))
        return "a cable direction that does not exist";
    // The bound comes from the device's own count function, not from a constant here, so it
    // follows the table as rows are added.
    if ((spec.checks & TRACE_ARG_PIC_FEATURE) != 0 && a.feature >= pic_unmodelled_count())
        return "an 8259 feature that is not in its table";
    if ((spec.checks & TRACE_ARG_SIO_FEATURE) != 0 && a.feature >= sio_unmodelled_count())
        return "an SIO feature that is not in its table";
    // The fields without a check, such as frame, from, to and the counts, may hold any number:
    // they are only printed, and an odd frame byte becomes "unknown frame".
    return nullptr;
}

} // namespace sim
