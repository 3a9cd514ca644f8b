#pragma once
// The named faults of the virtual world. Each fault does exactly what its
// name says and nothing else; random ones draw from a stream seeded by the
// scenario, so a run with faults repeats exactly.
//
// Text form, one fault per text (the bench's --fault option, scenario files):
//
//     family.name[:param=value[,param=value]...]
//     buffer.stuck_bit:address=0x123,bit=3,value=1
//     network.lose_frame:kind=message,index=2
//
// Numbers are decimal or 0x hex; probabilities are decimal fractions 0 to 1
// ("0.25", at most six digits after the point); some parameters take words
// (up/down, and/or, frame kinds, "any"). fault_catalog() lists every name
// with its parameters, their defaults and a one-line description.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/serial_cable.h"

// ---- the card's buffer memory (4 KB, 12 address lines A0-A11, 8 data lines D0-D7)

// Two lines touching: each reads the AND (a 0 wins) or the OR (a 1 wins) of both.
enum class wired : std::uint8_t { and_, or_ };

struct buffer_stuck_bit {          // buffer.stuck_bit
    std::uint16_t address;
    std::uint8_t bit;
    std::uint8_t value;            // the level the bit is stuck at
};
struct buffer_transition {         // buffer.no_rise, buffer.no_fall
    std::uint16_t address;
    std::uint8_t bit;
    bool cannot_rise;              // false: the bit cannot fall
};
struct buffer_address_stuck {      // buffer.address_stuck
    std::uint8_t line;             // A0..A11
    std::uint8_t value;
};
struct line_short {                // buffer.address_short, buffer.data_short
    std::uint8_t a;
    std::uint8_t b;
    wired kind;
};
enum class coupling_trigger : std::uint8_t { write, change }; // any write to the aggressor, or one that changes it
enum class coupling_effect : std::uint8_t { invert, set, clear };
struct buffer_coupling {           // buffer.coupling
    std::uint16_t aggressor;
    std::uint16_t victim;
    std::uint8_t bit;              // the victim's bit
    coupling_trigger trigger;
    coupling_effect effect;
};

struct buffer_faults {
    std::vector<buffer_stuck_bit> stuck_bits;
    std::vector<buffer_transition> transitions;
    std::vector<buffer_address_stuck> address_stuck;
    std::vector<line_short> address_shorts;
    std::vector<line_short> data_shorts;
    std::vector<buffer_coupling> couplings;
};

// ---- the card's 6801: its RAM cells and its version byte

struct cpu_stuck_bit {             // cpu.stuck_bit
    std::uint16_t address;
    std::uint8_t bit;
    std::uint8_t value;
};
struct cpu_transition {            // cpu.no_rise, cpu.no_fall
    std::uint16_t address;
    std::uint8_t bit;
    bool cannot_rise;
};
struct cpu_initial {               // cpu.initial: what the cell holds at power-on
    std::uint16_t address;
    std::uint8_t value;
};

struct cpu_faults {
    std::vector<cpu_stuck_bit> stuck_bits;
    std::vector<cpu_transition> transitions;
    std::vector<cpu_initial> initial;
    std::optional<std::uint8_t> version; // cpu.version: the ROM's version byte reads this
};

// ---- the card's firmware and switches

inline constexpr std::uint16_t ANY_COMMAND = 0x100;

struct firmware_faults {
    bool never_ready = false;       // firmware.never_ready: status bit 7 never set
    bool first_byte_only = false;   // firmware.first_byte_only: ready once, for the first doorbell byte
    std::vector<std::uint16_t> silent; // firmware.never_answers, switches.read_fails: codes taken and never answered (ANY_COMMAND: all)
    bool identity_stale = false;    // firmware.identity_stale: identity keeps the power-on setting
    bool switches_fail_once_down = false; // switches.read_fails_once_down: stalls on the switch command after reporting all six down
    std::optional<std::uint8_t> identity; // firmware.identity: identity answers this, whatever the switches say
};

struct switch_stuck {              // switches.stuck
    std::uint8_t number;           // 1..6
    bool down;                     // stuck down (off, reads 1) or up (on, reads 0)
};

struct switch_faults {
    std::vector<switch_stuck> stuck;
};

// ---- the card's network side, its receive sockets and its interrupt line

inline constexpr int ANY_SOCKET = -1;

enum class frame_kind_filter : std::uint8_t { any, poll, poll_answer, message, ack, nak };
enum class frame_field : std::uint8_t { data, from, to, socket_id, source_field, sequence };

struct frame_fault {               // network.lose_frame, network.corrupt_frame
    frame_kind_filter kind = frame_kind_filter::any;
    std::uint32_t index = 0;       // the n-th matching frame (from 1); 0: every one
    std::uint32_t probability_ppm = 1'000'000; // of each frame the index lets through
    bool incoming = false;         // frames addressed to the card as they arrive, not those it sends
    bool corrupt = false;          // false: the frame is lost
    frame_field field = frame_field::data;
    std::uint16_t byte = 0;        // data byte changed (frames with fewer data bytes pass whole)
    std::uint8_t xor_mask = 0x01;  // the bits changed
};

struct socket_open_fault {         // socket.open_fails
    int id;                        // socket id byte, or ANY_SOCKET
    std::uint8_t status;           // what the open answers instead of the open status
};

struct network_faults {
    std::vector<frame_fault> frames;
    bool transmit_fails = false;   // network.transmit_fails: no message frame leaves the card
    std::vector<socket_open_fault> open_fails;
    std::vector<int> never_delivers; // socket.never_delivers: ids (or ANY_SOCKET) that take messages and deliver none
    bool irq_dead = false;         // irq.dead: the interrupt line never rises
};

struct card_faults {
    buffer_faults buffer;
    cpu_faults cpu;
    firmware_faults firmware;
    switch_faults switches;
    network_faults network;
};

// ---- the station as a whole: its place on the network and its machine; the cable

struct medium_faults {
    bool absent = false;           // network.absent: this station's card is not on the network
    std::vector<std::uint8_t> extra_stations; // network.extra_station: bare cards answering polls at these addresses
};

struct fault_set {
    card_faults card;
    medium_faults medium;
    std::vector<cable_fault> cable;           // link.*: faults of the serial cable (its end a is the slave's)
    std::optional<std::uint8_t> machine_type; // machine.type: the machine-type byte at 0040:0001
    std::vector<std::string> texts;           // every fault added, in its canonical text form
};

// Adds the fault given in text form to set. Returns "" when it was added, or
// an error text naming what is wrong ("unknown fault \"buffer.stuk_bit\"",
// "buffer.stuck_bit: bit must be 0 to 7, not \"9\""); set is then unchanged.
std::string fault_add(fault_set& set, std::string_view text);
// The same check without keeping the fault.
std::string fault_check(std::string_view text);
// The canonical text of a fault: every parameter given, defaults filled in,
// in catalog order; "" when the text does not parse.
std::string fault_canonical(std::string_view text);

struct fault_param_info {
    std::string_view name;
    std::string values;        // "0x0-0xFFF", "0-7", "up|down", "0-1", ...
    std::string_view fallback; // the default, or "" when the parameter must be given
    std::string_view meaning;
};
struct fault_info {
    std::string_view name;
    std::vector<fault_param_info> params;
    std::string_view description;
};

// Every fault name, in families, with its parameters and a one-line description.
const std::vector<fault_info>& fault_catalog();
// The catalog as the bench prints it: one line per fault, its parameters indented below.
std::string fault_catalog_text();
