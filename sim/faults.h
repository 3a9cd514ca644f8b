#pragma once
// The named faults of the virtual world, as plain data: what each device
// model reads to misbehave. Each fault does exactly what its name says and
// nothing else; random ones draw from a stream seeded by the scenario, so a
// run with faults repeats exactly. Their text form, parsing and catalog are
// in faults/fault_text.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// ---- the card's buffer memory (4 KB, 12 address lines A0-A11, 8 data lines D0-D7; sim/card/buffer.h)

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

// ---- the card's 6801: its RAM cells and its version byte (sim/card/cpu_memory.h)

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

// ---- the card's station-address switches (sim/card/switches.h)

struct switch_stuck {              // switches.stuck
    std::uint8_t number;           // 1..6
    bool down;                     // stuck down (off, reads 1) or up (on, reads 0)
};

struct switch_faults {
    std::vector<switch_stuck> stuck;
};

// ---- the card's interrupt line (sim/card/card.h)

struct irq_faults {
    bool dead = false;             // irq.dead: the line never rises
};

// ---- the card's firmware: the doorbell, its commands and the receive sockets (sim/card/firmware.h)

inline constexpr std::uint16_t ANY_COMMAND = 0x100;
inline constexpr int ANY_SOCKET = -1;

struct socket_open_fault {         // socket.open_fails
    int id;                        // socket id byte, or ANY_SOCKET
    std::uint8_t status;           // what the open answers instead of the open status
};

struct firmware_faults {
    bool never_ready = false;       // firmware.never_ready: status bit 7 never set
    bool first_byte_only = false;   // firmware.first_byte_only: ready once, for the first doorbell byte
    std::vector<std::uint16_t> silent; // firmware.never_answers, switches.read_fails: codes taken and never answered (ANY_COMMAND: all)
    bool identity_stale = false;    // firmware.identity_stale: identity keeps the power-on setting
    bool switches_fail_once_down = false; // switches.read_fails_once_down: stalls on the switch command after reporting all six down
    std::optional<std::uint8_t> identity; // firmware.identity: identity answers this, whatever the switches say
    std::vector<socket_open_fault> open_fails;
    std::vector<int> never_delivers; // socket.never_delivers: ids (or ANY_SOCKET) that take messages and deliver none
    std::optional<std::uint8_t> transmit_status; // firmware.transmit_status: every transmission answers this
    std::uint8_t switch_high_bits = 0; // switches.high_bits: set above the six switches in every switch answer
};

// ---- the card's network port: frames (sim/card/network_port.h)

enum class frame_kind_filter : std::uint8_t { any, poll, poll_answer, message, ack, nak };
enum class frame_field : std::uint8_t { data, from, to, socket_id, source_field, sequence };
enum class frame_action : std::uint8_t { lose, corrupt, shorten };

struct frame_fault {               // network.lose_frame, network.corrupt_frame, network.shorten_frame
    frame_kind_filter kind = frame_kind_filter::any;
    std::uint32_t index = 0;       // the n-th matching frame (from 1); 0: every one
    std::uint32_t probability_ppm = 1'000'000; // of each frame the index lets through
    bool incoming = false;         // frames addressed to the card as they arrive, not those it sends
    frame_action action = frame_action::lose;
    frame_field field = frame_field::data; // corrupt:
    std::uint16_t byte = 0;        // data byte changed (frames with fewer data bytes pass whole)
    std::uint8_t xor_mask = 0x01;  // the bits changed
    std::uint16_t keep = 0;        // shorten: the data bytes that get through (a shorter frame passes whole)
};

struct network_faults {
    std::vector<frame_fault> frames;
    bool transmit_fails = false;   // network.transmit_fails: no message frame leaves the card
};

// The card's faults, one group for each part that reads them.
struct card_faults {
    buffer_faults buffer;
    cpu_faults cpu;
    switch_faults switches;
    irq_faults irq;
    firmware_faults firmware;
    network_faults network;
};

// ---- the serial cable of the coordination link (sim/serial_cable.h)

// "a" is the first channel given to the cable (on the bench, the slave's).
enum class cable_direction : std::uint8_t { both, a_to_b, b_to_a };

inline constexpr std::uint32_t CABLE_PPM_CERTAIN = 1'000'000;

struct cable_fault {
    enum class kind : std::uint8_t { absent, cut, flip_bit, replace_byte, drop, lengthen };

    kind what = kind::absent;
    cable_direction direction = cable_direction::both; // cut, flip_bit, replace_byte, drop, lengthen
    std::uint8_t bit = 0;                              // flip_bit: 0..7
    std::uint8_t value = 0;                            // replace_byte: the byte that arrives instead; lengthen: the fill
    std::uint32_t probability_ppm = CABLE_PPM_CERTAIN; // chance per chosen character, in millionths
    std::vector<std::uint32_t> at;                     // character numbers from 1; empty: every one
    std::uint32_t text = 0;                            // lengthen: the n-th text sent that way (from 1)
    std::uint16_t length = 0;                          // lengthen: the characters it arrives with, its end aside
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

} // namespace sim
