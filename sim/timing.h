#pragma once
// The timing model of the original machines, in one place. Every cost that
// virtual time is made of is here; nothing else in the bench invents a delay.
//
// The hosts are 16-bit PCs of about 8 MHz (an 80286-class processor on an
// 8-bit ISA bus) running the kit's compiled C. The card's firmware runs on a
// 6801 of about 1 MHz. The card network moves 2.5 Mbit/s; the coordination
// link runs at 9600 baud.
//
// The programs' waits are counts, not times, and they must keep their order
// against the other station with a margin of at least two;
// tests/sim/timing_margins_test.cpp computes each margin from these figures
// and the card routines' access counts, and prints it.
#include <cstdint>

#include "sim/clock.h"

namespace sim {

namespace timing {

// --- the host -----------------------------------------------------------
// One port access as the compiled code makes it: the far call into the C
// library's port routine (large model), the IN or OUT, the return and the
// counted loop around it, about 100 clocks at 8 MHz; and the I/O wait states
// of the 8-bit bus, which the card stretches on every access until its 6801
// lets go of the shared buffer memory (a few of the 6801's 1 us cycles).
// About 320 clocks in all. The master's 1001 reads for a message must outlast
// the slave's 5000 delay steps and its transmission, so a port access costs
// more than ten delay steps: the margins test shows it.
inline constexpr vtime PORT_ACCESS = 40 * VT_US;
// One host memory access through peek or poke: a far load or store and the call.
inline constexpr vtime MEMORY_ACCESS = 2 * VT_US;
// One pass of delay_loop: increment, load and compare a counter kept in
// memory, and the jump back: about 24 clocks.
inline constexpr vtime DELAY_STEP = 3 * VT_US;
// One turn of the halt loop after the closing banner.
inline constexpr vtime HALT_STEP = 1 * VT_MS;
// Taking an interrupt: the two acknowledge cycles, pushing flags, CS and IP,
// the vector fetch and the handler's register saves, about 100 clocks.
inline constexpr vtime INTERRUPT_ENTRY = 12 * VT_US;
// The handler's register restores and the IRET, about 50 clocks.
inline constexpr vtime INTERRUPT_RETURN = 6 * VT_US;

// --- the card -----------------------------------------------------------
// After taking a doorbell byte the card's processor is busy storing it; the
// status port shows not-ready for this long.
inline constexpr vtime DOORBELL_BYTE_BUSY = 8 * VT_US;
// From the third doorbell byte to the reply status of a command that the
// firmware answers from its own state (identity, switches, memory, open, close).
inline constexpr vtime FIRMWARE_COMMAND = 100 * VT_US;
// A memory command reads or writes through the 6801's bus: a little longer.
inline constexpr vtime FIRMWARE_MEMORY_COMMAND = 150 * VT_US;
// From a frame's arrival to the firmware's answer to it (a poll answer, an ack)
// and to the delivery of a message into its receive socket.
inline constexpr vtime FIRMWARE_FRAME_TURNAROUND = 50 * VT_US;

// --- the card network ---------------------------------------------------
// Every frame waits for its turn on the medium and carries a header; then
// each byte of data takes its time at 2.5 Mbit/s with the line's framing.
inline constexpr vtime NET_FRAME_LATENCY = 100 * VT_US;
inline constexpr vtime NET_BYTE_TIME = 4 * VT_US; // 10 line bits a byte at 2.5 Mbit/s
// The time a frame with count data bytes takes from leaving its card to
// being whole at every other card: the one figure for a frame on the medium.
constexpr vtime frame_time(std::uint16_t count) { return NET_FRAME_LATENCY + vtime{count} * NET_BYTE_TIME; }
// A poll with no answer ends after this long, counted from sending it: well
// past a present station's answer (two frames and the far firmware's
// turnaround), and short enough that 63 absent stations fit the slave's
// interrupt-check wait twice over.
inline constexpr vtime NET_POLL_TIMEOUT = 500 * VT_US;
// A message with no ack is sent again after this long after its last byte left;
// the card tries NET_TRANSMIT_ATTEMPTS times in all before it reports 0x80 or more.
inline constexpr vtime NET_ACK_TIMEOUT = 300 * VT_US;
inline constexpr int NET_TRANSMIT_ATTEMPTS = 3;

// --- the coordination link ----------------------------------------------
// The SIO's clock input on both machines: 153.6 kHz, which the x16 clock
// mode that link_init sets turns into 9600 baud.
inline constexpr std::uint32_t LINK_CLOCK_HZ = 153600;
inline constexpr std::uint32_t LINK_CLOCK_MODE = 16;
// 9600 baud; one character is a start bit, 8 data bits and 1.5 stop bits.
inline constexpr vtime LINK_BIT_TIME = VT_S / 9600;
// Counted in half bits so that the figure is exact and equals what the SIO
// model computes from its registers (21 half bits = 10.5 bits).
inline constexpr vtime LINK_CHARACTER_TIME = 21 * LINK_CLOCK_MODE * VT_S / (2 * vtime{LINK_CLOCK_HZ});

// --- between stations ---------------------------------------------------
// Nothing sent from one station can reach another sooner than this: the
// lookahead by which stations may run ahead of each other.
inline constexpr vtime STATION_LOOKAHEAD =
    NET_FRAME_LATENCY < LINK_CHARACTER_TIME ? NET_FRAME_LATENCY : LINK_CHARACTER_TIME;

// The soonest a host primitive makes anything leave its station: of what a
// host can start, the card's command (the firmware works FIRMWARE_COMMAND or
// longer after the third doorbell byte before it polls or transmits) is the
// quickest; a character the host gives the SIO leaves at once but is whole
// at the far end only a character time later, which is longer than this and
// a frame latency together. Everything else leaves from a pending event.
inline constexpr vtime HOST_REACTION = FIRMWARE_COMMAND < FIRMWARE_MEMORY_COMMAND ? FIRMWARE_COMMAND
                                                                                  : FIRMWARE_MEMORY_COMMAND;
static_assert(LINK_CHARACTER_TIME >= HOST_REACTION + STATION_LOOKAHEAD);
// The soonest something arriving from another station makes anything leave:
// the firmware's turnaround to a frame (a character or a frame the host
// reads acts through the host, later still).
inline constexpr vtime ARRIVAL_REACTION = FIRMWARE_FRAME_TURNAROUND;
static_assert(ARRIVAL_REACTION <= HOST_REACTION);

} // namespace timing

} // namespace sim
