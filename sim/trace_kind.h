#pragma once
// What a trace record says: one kind for every message a device can trace,
// and the few typed arguments that message prints beyond the record's port
// or address and value. The kind fixes the category; the text is made from
// the kind and its fields in one place (trace_text, sim/trace.h), so that a
// reader classifies a record by its kind, never by its wording.
//
// Each kind below shows its text; "address" and "value" are the record's
// own fields, every other name is a field of trace_args.
#include <cstddef>
#include <cstdint>

namespace sim {

enum class trace_device : std::uint8_t {
    cpu,      // interrupt acceptance, halt, crash
    bus,      // port accesses, unmapped ports
    memory,   // host memory accesses
    pic,      // the interrupt controller
    sio,      // the serial channel of the coordination link
    cable,    // the serial cable and its faults
    card,     // the card's host side: ports, buffer, ready bit, doorbell
    firmware, // the card's firmware: commands and answers
    network,  // the card network medium: frames
    switches, // the card's station-address switches
    bench,    // the bench itself: power, faults, the operator
};
inline constexpr int TRACE_DEVICE_COUNT = 11;

enum class trace_category : std::uint8_t {
    access,   // every port or memory access (very many)
    unmapped, // an access that reached no device
    irq,      // interrupt lines, acknowledge, end of interrupt, handler entry
    link,     // characters on the coordination link
    frame,    // frames on the card network
    command,  // card commands and their answers
    switches, // switch moves
    fault,    // an injected fault acting
    crash,    // a machine that can no longer run its program
    state,    // a register or configuration change
    unmodelled, // the program used a feature the model does not have (a level-triggered 8259, ...)
};
inline constexpr int TRACE_CATEGORY_COUNT = 11;

enum class trace_kind : std::uint8_t {
    // cpu
    cpu_interrupt,  // "interrupt 0x<address> -> <word>:<value>"
    cpu_no_handler, // "vector 0x<address> points at <word>:<value>, where no handler lives: the machine has crashed"
    cpu_halt,       // "halt"
    // bus and card: port accesses
    port_in,             // "in"
    port_out,            // "out"
    bus_unmapped_read,   // "read of a port no device answers: 0xFF"
    bus_unmapped_write,  // "write to a port no device answers: ignored"
    // memory
    memory_read,  // "read"
    memory_write, // "write"
    // pic
    pic_int_high,                  // "INT high"
    pic_int_low,                   // "INT low"
    pic_request,                   // "IR<level> rises: request latched"
    pic_request_masked,            // "IR<level> rises: request latched (masked)"
    pic_acknowledge,               // "acknowledge IR<level> vector 0x<value>"
    pic_acknowledge_spurious,      // "acknowledge IR<level> vector 0x<value> (spurious)"
    pic_end_of_interrupt,          // "end of interrupt (IR<level>)"
    pic_specific_end_of_interrupt, // "specific end of interrupt (IR<level>)"
    pic_icw1,                      // "ICW1"
    pic_mask,                      // "mask"
    pic_not_modelled,              // "not modelled: <the 8259's feature>"
    // sio
    sio_sent,                // "sent"
    sio_received,            // "received"
    sio_overrun,             // "received: overrun"
    sio_lost_receiver_off,   // "lost: receiver off"
    sio_overwritten,         // "transmit buffer overwritten before it was sent"
    sio_write_register,      // "WR<byte>"
    sio_channel_reset,       // "channel reset"
    sio_not_modelled,        // "not modelled: <the SIO's feature>"
    sio_reset_mid_character, // "not modelled: channel reset in the middle of a character (...)"
    // cable: "<direction> <what>: character <address> 0x<value> -> 0x<byte>"
    cable_absent,      // what "no cable: lost"
    cable_cut,         // what "cable cut: lost"
    cable_dropped,     // what "dropped"
    cable_bit_flipped, // what "bit flipped"
    cable_replaced,    // what "replaced"
    // "<direction> lengthened: text <count0> of <count1> characters arrives
    //  with <count2>, <count3> of 0x<value> before its end"
    cable_lengthened,
    // card
    card_switches,         // "switches down 0x<value>, address <byte>"
    card_power_on,         // "power on"
    card_power_off,        // "power off"
    card_doorbell_lost,    // "doorbell byte while not ready: lost"
    card_doorbell_dropped, // "doorbell byte out of step: dropped"
    card_irq_rises,        // "IRQ rises"
    card_irq_falls,        // "IRQ falls"
    // firmware
    firmware_command,        // "command 0x<value> at 0x<address>, reply to 0x<word>"
    firmware_answer,         // "command 0x<byte> answered 0x<value>"
    firmware_never_answered, // "command never answered"
    firmware_onchip,         // "6801 on-chip register: not modelled, reads 0x00 and ignores writes"
    firmware_status_changed, // "transmission status 0x<byte> answered as 0x<value>"
    // network
    message_undelivered, // "message taken, never delivered"
    frame_lost,          // "<frame> frame lost"
    frame_cut_short,     // "<frame> frame cut short: <value> of <count0> data bytes get through"
    frame_changed,       // "<frame> frame changed"
    frame_sent,          // "<frame> <from> -> <to> sent"
    frame_received,      // "<frame> <from> -> <to> received"
    frame_never_leaves,  // "message frame never leaves the card"
    frame_crowded_out,   // "<frame> dropped: more than <count0> frames at once wait for the firmware"
    // bench
    operator_switch_down, // "operator moves switch <address> down"
    operator_switch_up,   // "operator moves switch <address> up"
};
inline constexpr int TRACE_KIND_COUNT = 57;

// The arguments a kind prints beyond address and value (zero where unused).
struct trace_args {
    std::uint8_t frame = 0;      // net_frame::kind, or whatever byte a peer's frame carried ("unknown frame")
    std::uint8_t from = 0;       // a frame's sender
    std::uint8_t to = 0;         // and the address it goes to
    std::uint8_t level = 0;      // an 8259 input, 0-7 (8: an end of interrupt with none in service)
    std::uint8_t direction = 0;  // cable_direction of the cable's side
    std::uint8_t feature = 0;    // the row of the device's table of features it does not model
    std::uint8_t byte = 0;       // a command, a status, a register, a character, a station address
    std::uint16_t word = 0;      // a handler's segment, a reply area
    std::uint32_t count[4] = {}; // counts, as the kind says
};

// What a kind may hold: its category, the devices that trace it, and which
// of its arguments must be in range.
struct trace_kind_spec {
    trace_kind kind;
    trace_category category;
    std::uint16_t devices; // bit per trace_device
    std::uint8_t checks;   // TRACE_ARG_* bits
};

inline constexpr std::uint8_t TRACE_ARG_LEVEL = 1;       // level is 0-8
inline constexpr std::uint8_t TRACE_ARG_DIRECTION = 2;   // direction is a cable_direction
inline constexpr std::uint8_t TRACE_ARG_PIC_FEATURE = 4; // feature is a row of the 8259's table
inline constexpr std::uint8_t TRACE_ARG_SIO_FEATURE = 8; // feature is a row of the SIO's table

constexpr std::uint16_t trace_device_bit(trace_device d) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(d));
}

// The devices of the table below, as bits.
namespace traced_by {
inline constexpr std::uint16_t cpu = trace_device_bit(trace_device::cpu);
inline constexpr std::uint16_t bus = trace_device_bit(trace_device::bus);
inline constexpr std::uint16_t memory = trace_device_bit(trace_device::memory);
inline constexpr std::uint16_t pic = trace_device_bit(trace_device::pic);
inline constexpr std::uint16_t sio = trace_device_bit(trace_device::sio);
inline constexpr std::uint16_t cable = trace_device_bit(trace_device::cable);
inline constexpr std::uint16_t card = trace_device_bit(trace_device::card);
inline constexpr std::uint16_t firmware = trace_device_bit(trace_device::firmware);
inline constexpr std::uint16_t network = trace_device_bit(trace_device::network);
inline constexpr std::uint16_t switches = trace_device_bit(trace_device::switches);
inline constexpr std::uint16_t bench = trace_device_bit(trace_device::bench);
} // namespace traced_by

inline constexpr trace_kind_spec TRACE_KINDS[TRACE_KIND_COUNT] = {
    {trace_kind::cpu_interrupt, trace_category::irq, traced_by::cpu, 0},
    {trace_kind::cpu_no_handler, trace_category::crash, traced_by::cpu, 0},
    {trace_kind::cpu_halt, trace_category::state, traced_by::cpu, 0},
    {trace_kind::port_in, trace_category::access, traced_by::bus | traced_by::card, 0},
    {trace_kind::port_out, trace_category::access, traced_by::bus | traced_by::card, 0},
    {trace_kind::bus_unmapped_read, trace_category::unmapped, traced_by::bus, 0},
    {trace_kind::bus_unmapped_write, trace_category::unmapped, traced_by::bus, 0},
    {trace_kind::memory_read, trace_category::access, traced_by::memory, 0},
    {trace_kind::memory_write, trace_category::access, traced_by::memory, 0},
    {trace_kind::pic_int_high, trace_category::irq, traced_by::pic, 0},
    {trace_kind::pic_int_low, trace_category::irq, traced_by::pic, 0},
    {trace_kind::pic_request, trace_category::irq, traced_by::pic, TRACE_ARG_LEVEL},
    {trace_kind::pic_request_masked, trace_category::irq, traced_by::pic, TRACE_ARG_LEVEL},
    {trace_kind::pic_acknowledge, trace_category::irq, traced_by::pic, TRACE_ARG_LEVEL},
    {trace_kind::pic_acknowledge_spurious, trace_category::irq, traced_by::pic, TRACE_ARG_LEVEL},
    {trace_kind::pic_end_of_interrupt, trace_category::irq, traced_by::pic, TRACE_ARG_LEVEL},
    {trace_kind::pic_specific_end_of_interrupt, trace_category::irq, traced_by::pic, TRACE_ARG_LEVEL},
    {trace_kind::pic_icw1, trace_category::state, traced_by::pic, 0},
    {trace_kind::pic_mask, trace_category::state, traced_by::pic, 0},
    {trace_kind::pic_not_modelled, trace_category::unmodelled, traced_by::pic, TRACE_ARG_PIC_FEATURE},
    {trace_kind::sio_sent, trace_category::link, traced_by::sio, 0},
    {trace_kind::sio_received, trace_category::link, traced_by::sio, 0},
    {trace_kind::sio_overrun, trace_category::link, traced_by::sio, 0},
    {trace_kind::sio_lost_receiver_off, trace_category::link, traced_by::sio, 0},
    {trace_kind::sio_overwritten, trace_category::link, traced_by::sio, 0},
    {trace_kind::sio_write_register, trace_category::state, traced_by::sio, 0},
    {trace_kind::sio_channel_reset, trace_category::state, traced_by::sio, 0},
    {trace_kind::sio_not_modelled, trace_category::unmodelled, traced_by::sio, TRACE_ARG_SIO_FEATURE},
    {trace_kind::sio_reset_mid_character, trace_category::unmodelled, traced_by::sio, 0},
    {trace_kind::cable_absent, trace_category::fault, traced_by::cable, TRACE_ARG_DIRECTION},
    {trace_kind::cable_cut, trace_category::fault, traced_by::cable, TRACE_ARG_DIRECTION},
    {trace_kind::cable_dropped, trace_category::fault, traced_by::cable, TRACE_ARG_DIRECTION},
    {trace_kind::cable_bit_flipped, trace_category::fault, traced_by::cable, TRACE_ARG_DIRECTION},
    {trace_kind::cable_replaced, trace_category::fault, traced_by::cable, TRACE_ARG_DIRECTION},
    {trace_kind::cable_lengthened, trace_category::fault, traced_by::cable, TRACE_ARG_DIRECTION},
    {trace_kind::card_switches, trace_category::switches, traced_by::switches, 0},
    {trace_kind::card_power_on, trace_category::state, traced_by::card, 0},
    {trace_kind::card_power_off, trace_category::state, traced_by::card, 0},
    {trace_kind::card_doorbell_lost, trace_category::command, traced_by::card, 0},
    {trace_kind::card_doorbell_dropped, trace_category::command, traced_by::card, 0},
    {trace_kind::card_irq_rises, trace_category::irq, traced_by::card, 0},
    {trace_kind::card_irq_falls, trace_category::irq, traced_by::card, 0},
    {trace_kind::firmware_command, trace_category::command, traced_by::firmware, 0},
    {trace_kind::firmware_answer, trace_category::command, traced_by::firmware, 0},
    {trace_kind::firmware_never_answered, trace_category::fault, traced_by::firmware, 0},
    {trace_kind::firmware_onchip, trace_category::unmodelled, traced_by::firmware, 0},
    {trace_kind::firmware_status_changed, trace_category::fault, traced_by::firmware, 0},
    {trace_kind::message_undelivered, trace_category::fault, traced_by::network, 0},
    {trace_kind::frame_lost, trace_category::fault, traced_by::network, 0},
    {trace_kind::frame_cut_short, trace_category::fault, traced_by::network, 0},
    {trace_kind::frame_changed, trace_category::fault, traced_by::network, 0},
    {trace_kind::frame_sent, trace_category::frame, traced_by::network, 0},
    {trace_kind::frame_received, trace_category::frame, traced_by::network, 0},
    {trace_kind::frame_never_leaves, trace_category::fault, traced_by::network, 0},
    {trace_kind::frame_crowded_out, trace_category::unmodelled, traced_by::network, 0},
    {trace_kind::operator_switch_down, trace_category::switches, traced_by::bench, 0},
    {trace_kind::operator_switch_up, trace_category::switches, traced_by::bench, 0},
};

// The table is indexed by kind: each row in its kind's place.
constexpr bool trace_kinds_in_order() {
    for (int i = 0; i < TRACE_KIND_COUNT; ++i)
        if (static_cast<int>(TRACE_KINDS[i].kind) != i)
            return false;
    return true;
}
static_assert(trace_kinds_in_order(), "TRACE_KINDS lists the kinds in their order");

constexpr trace_category trace_kind_category(trace_kind k) { return TRACE_KINDS[static_cast<unsigned>(k)].category; }

} // namespace sim
