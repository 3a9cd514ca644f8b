/*
 * Stands between a program and simulated hardware: port accesses cost virtual time, are answered
 * or passed on, and are checked against rules whose breach is a finding. A read XORs the faithful
 * answer with an input byte, and the watch functions get the altered value, so the tracked state
 * follows what the program was told, not what the hardware holds. Card writes pass the checks
 * first and reach the card model after. The setup is taken from the input's back before the world
 * is built; finish() judges the whole run while the world still stands, since the destructor
 * resets the shared machine.
 */
#include "fuzz/kit/kit_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/commands.h"
#include "card/port.h"
#include "card/socket_table.h"
#include "fuzz/kit/kit_console.h"
#include "fuzz/support/fault_menu.h"
#include "fuzz/support/finding.h"
#include "link/link.h"
#include "machine/machine.h"
#include "sim/timing.h"

using namespace sim;

namespace {

constexpr std::uint16_t CARD_FIRST = 0x120, CARD_LAST = 0x127;
constexpr std::uint16_t ADDR_HI = 0x120, DOORBELL = 0x122, ADDR_LO = 0x124, DATA = 0x126;
constexpr std::uint16_t LINK_DATA = 0x60, LINK_CONTROL = 0x62;
constexpr std::uint8_t READY = 0x80;
constexpr unsigned WAIT_LIMIT = 1000;
constexpr std::uint8_t CARD_INTERRUPT_VECTOR = 0x53;
// Four bytes to a table entry: 0x53 * 4 = 0x14C, so finish() accepts host writes at 0x14C to 0x14F
// only.
constexpr std::uint32_t VECTOR_ENTRY = CARD_INTERRUPT_VECTOR * 4u;
constexpr std::uint32_t MACHINE_TYPE_BYTE = 0x00401;
constexpr unsigned RUNAWAY = 1'000'000;

// The buffer map of the card interface: socket 0, then receive sockets 1 to 4.
struct socket_areas {
    std::uint16_t cmd, reply;
};
constexpr socket_areas SOCKETS[5] = {{0x040, 0x250}, {0x000, 0x050}, {0x010, 0x0D0}, {0x020, 0x150}, {0x030, 0x1D0}};
constexpr std::uint8_t COMMANDS[] = {0x01, 0x02, 0x08, 0x10, 0x20, 0x40, 0xF0};
constexpr std::uint8_t SWITCH_COMMAND = 0x20;
constexpr int MESSAGE_LINE = 21;

scripted_machine& the_machine() {
    static scripted_machine m;
    static bool installed = false;
    if (!installed) {
        m.install();
        installed = true;
    }
    return m;
}

} // namespace

// The order of these back_byte() calls is the setup's format: swapping two of them, or putting a
// new one in between, changes what existing inputs mean.
kit_setup read_kit_setup(fuzz_input& in) {
    kit_setup s;
    const std::uint8_t type = in.back_byte();
    s.machine_type = type < 0xF0 ? static_cast<std::uint8_t>(type % 3) : static_cast<std::uint8_t>(type - 0xED); // 3..18: unknown
    s.own_switches = in.back_byte() & 0x3F;
    s.peer_address = in.back_byte() & 0x3F;
    const std::uint8_t every = in.back_byte();
    // Below 0xC0 there are no extra interrupts; 0xC0 gives one at every read and 0xFF one at every
    // 64th (0xFF - 0xBF = 64).
    s.interrupt_every = every < 0xC0 ? 0 : every - 0xBFu;
    const auto& menu = station_fault_menu();
    const std::size_t pick = in.back_byte(); // past the menu's end: no fault
    if (pick < menu.size())
        s.fault = menu[pick];
    return s;
}

kit_world::kit_world(fuzz_input& in, const kit_setup& setup)
    : input(in), interrupt_every(setup.interrupt_every), list_reads(std::getenv("KIT_FUZZ_READS") != nullptr) {
    // The fault text has to be in the fault set before the card and the medium are made below,
    // because both are given their share of it.
    if (!setup.fault.empty())
        FUZZ_REQUIRE(fault_add(faults, setup.fault).empty(), "the fault menu's \"%.*s\" is refused",
                     static_cast<int>(setup.fault.size()), setup.fault.data());
    card_config mine;
    mine.switches_down = setup.own_switches;
    mine.faults = faults.card;
    mine.seed = 7;
    own = std::make_unique<card>(clock, trace, mine);
    card_config other;
    other.switches_down = setup.peer_address;
    peer = std::make_unique<card>(clock, trace, other);
    medium = std::make_unique<network_medium>();
    medium->place(*own, clock, trace, faults.medium, 7);
    medium->attach(*peer, clock);
    own->irq().connect([this](bool high) { card_line(high); });

    // A machine-type fault wins over the type from the setup.
    const std::uint8_t type = faults.machine_type ? *faults.machine_type : setup.machine_type;
    type_byte = type;
    // Types other than 0 and 1 leave mask_port at 0, which the other methods take as "no interrupt
    // controller". The test has to be on mask_port, since type 0 has a command port that really is
    // 0x00.
    if (type == 0) {
        command_port = 0x00;
        mask_port = 0x02;
        card_bit = 0x08;
    } else if (type == 1) {
        command_port = 0x68;
        mask_port = 0x6A;
        card_bit = 0x20;
    }
    scripted_machine& m = the_machine();
    // The reset takes devices off the machine, so it comes before attach; after it, this world
    // would be gone again.
    m.reset();
    m.memory(0x0040, 0x0001) = type;
    m.attach(*this);
}

kit_world::~kit_world() {
    // No device of this world stays on the machine.
    the_machine().reset();
}

scripted_machine& kit_world::machine() { return the_machine(); }

std::uint8_t kit_world::lie() {
    if (input.spent())
        throw kit_input_spent{};
    return input.byte();
}

void kit_world::charge(vtime cost) { clock.advance(cost); }

// Only a rising line counts, and only while the program has the card's bit clear in the mask. A
// rise under a set bit is not stored here for a later unmasking.
void kit_world::card_line(bool high) {
    if (high && line_unmasked)
        the_machine().raise_interrupt(CARD_INTERRUPT_VECTOR);
}

// port_in counts the read before it calls this, so with interrupt_every at 3 the interrupts come
// with the 3rd, 6th and 9th read.
void kit_world::maybe_interrupt() {
    if (interrupt_every != 0 && reads % interrupt_every == 0 && line_unmasked)
        the_machine().raise_interrupt(CARD_INTERRUPT_VECTOR);
}

std::uint8_t kit_world::faithful_in(std::uint16_t port) {
    if (port >= CARD_FIRST && port <= CARD_LAST)
        return own->io_read(port);
    if (port == LINK_DATA)
        return 0x00;
    if (port == LINK_CONTROL) {
        // The pointer is only looked at here. watch_link_read still needs it to know which
        // register was read, and sets it back to 0 afterwards.
        const std::uint8_t reg = pointer;
        switch (reg) {
        case 0: return 0x04; // nothing received; the transmit buffer empty
        case 1: return 0x01; // all sent
        case 2: return wr[2];
        default: return 0x00;
        }
    }
    if (mask_port != 0 && port == mask_port)
        return mask;
    return 0xFF;
}

bool kit_world::port_in(std::uint16_t port, std::uint8_t& value) {
    charge(timing::PORT_ACCESS);
    const bool card_port = port >= CARD_FIRST && port <= CARD_LAST;
    const bool link_port = port == LINK_DATA || port == LINK_CONTROL;
    const bool pic_port = mask_port != 0 && port == mask_port;
    FUZZ_REQUIRE(card_port || link_port || pic_port, "the program read port 0x%03X, which is none of its own", port);
    FUZZ_REQUIRE(port != ADDR_LO && (!card_port || (port & 1) == 0), "the program read the card's port 0x%03X", port);
    const std::uint8_t faithful = faithful_in(port);
    // The faithful answer is fetched first, so when lie() throws on a spent input the card model
    // has already served this read, but no counter or watch state has moved.
    value = static_cast<std::uint8_t>(faithful ^ lie());
    // Printed before the count goes up: the first read is number 0 and uses the first byte of the
    // answers.
    if (list_reads)
        std::fprintf(stderr, "read %u: port 0x%03X faithful 0x%02X -> 0x%02X\n", reads, port, faithful, value);
    ++reads;
    since_read = 0;
    if (card_port)
        watch_card_read(port, value);
    else if (link_port)
        watch_link_read(port, value);
    else
        mask_read = true;
    // The altered value becomes the mask that the next write is compared with. If 0xB8 is read as
    // 0xB9 and a type 0 program clears bit 0x08, it writes 0xB1: one bit away from 0xB9, but two
    // from 0xB8.
    if (pic_port)
        mask = value;
    maybe_interrupt();
    return true;
}

bool kit_world::port_out(std::uint16_t port, std::uint8_t value) {
    charge(timing::PORT_ACCESS);
    // Writes and delay steps share this counter, and only port_in clears it, so a loop that mixes
    // the two is caught as well.
    FUZZ_REQUIRE(++since_read < RUNAWAY, "the program wrote a million times without reading a port");
    const bool card_port = port >= CARD_FIRST && port <= CARD_LAST;
    const bool link_port = port == LINK_DATA || port == LINK_CONTROL;
    const bool pic_port = mask_port != 0 && (port == mask_port || port == command_port);
    FUZZ_REQUIRE(card_port || link_port || pic_port, "the program wrote 0x%02X to port 0x%03X, which is none of its own",
                 value, port);
    if (card_port) {
        FUZZ_REQUIRE((port & 1) == 0, "the program wrote to the card's odd port 0x%03X", port);
        // The check runs before the card gets the byte. On the last byte of a switch command's
        // doorbell it also moves the switches, so they already stand in their new position when
        // the card model receives that byte.
        watch_card_write(port, value);
        own->io_write(port, value);
        const char* broken = own->inconsistency();
        FUZZ_REQUIRE(broken == nullptr, "the card model after the program's write of 0x%02X to 0x%03X: %s", value, port,
                     broken);
    } else if (link_port) {
        watch_link_write(port, value);
    } else {
        watch_pic_write(port, value);
    }
    return true;
}

void kit_world::delay_step() {
    charge(timing::DELAY_STEP);
    FUZZ_REQUIRE(++since_read < RUNAWAY, "the program ran a million delay steps without reading a port");
}

void kit_world::watch_card_read(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case ADDR_HI: // the status
        ready_seen = (value & READY) != 0;
        // Counts not-ready status reads in a row. 999 of them followed by a ready one start again
        // at 0; the 1000th abandons a half-sent doorbell. Reads of the other card ports and card
        // writes also end the row.
        not_ready_reads = ready_seen ? 0 : not_ready_reads + 1;
        if (not_ready_reads == WAIT_LIMIT)
            doorbell_step = 0; // the wait gave up: the next doorbell starts afresh
        return;
    case DOORBELL:
        reply_read = value;
        break;
    case DATA:
        // Follows the address through the program's data accesses, reads and writes alike; after
        // 0xFFF comes 0x000.
        address = static_cast<std::uint16_t>((address + 1) & 0xFFF);
        break;
    default:
        break;
    }
    not_ready_reads = 0;
}

void kit_world::watch_card_write(std::uint16_t port, std::uint8_t value) {
    not_ready_reads = 0;
    switch (port) {
    case ADDR_HI:
        FUZZ_REQUIRE(value <= 0x0F, "the program set the buffer address's high byte to 0x%02X: addresses have 12 bits",
                     value);
        // Each address write replaces its own half and keeps the other: 0x02 here and 0x50 to the
        // low port give 0x250.
        address = static_cast<std::uint16_t>((value << 8) | (address & 0xFF));
        return;
    case ADDR_LO:
        address = static_cast<std::uint16_t>((address & 0xF00) | value);
        return;
    case DATA:
        // Keeps the byte the program sent, whatever a buffer fault makes of it in the card, so
        // that the doorbell rules judge the program and not the fault.
        written[address] = value;
        address = static_cast<std::uint16_t>((address + 1) & 0xFFF);
        return;
    default:
        break;
    }
    // A doorbell byte.
    FUZZ_REQUIRE(ready_seen, "doorbell byte 0x%02X went to a card that had not just shown ready", value);
    // One ready reading pays for one doorbell byte, so a whole doorbell takes three.
    ready_seen = false;
    switch (doorbell_step) {
    case 0:
        FUZZ_REQUIRE(value == 0x00, "a doorbell began with 0x%02X, not 0x00", value);
        doorbell_step = 1;
        return;
    case 1:
        doorbell_high = value;
        doorbell_step = 2;
        return;
    default:
        break;
    }
    doorbell_step = 0;
    ++rung;
    // Bytes 0x00, 0x00, 0x40 name block 0x040, which is socket 0 with its reply area at 0x250. The
    // block must match a socket before it may index the written array, as two free bytes could
    // reach 0xFFFF.
    const auto block = static_cast<std::uint16_t>(doorbell_high << 8 | value);
    const socket_areas* socket = nullptr;
    for (const socket_areas& s : SOCKETS)
        if (s.cmd == block)
            socket = &s;
    FUZZ_REQUIRE(socket != nullptr, "a doorbell named 0x%03X, which is no socket's command block", block);
    bool known = false;
    for (std::uint8_t code : COMMANDS)
        known = known || written[block] == code;
    FUZZ_REQUIRE(known, "a doorbell named a block holding 0x%02X, which is no command", written[block]);
    // Bytes 2 and 3 of the block hold the reply address, high byte first. It too is compared with
    // the socket's before it serves as an index.
    const auto reply = static_cast<std::uint16_t>(written[block + 2u] << 8 | written[block + 3u]);
    FUZZ_REQUIRE(reply == socket->reply, "the block at 0x%03X names the reply area 0x%03X, not its socket's 0x%03X", block,
                 reply, socket->reply);
    FUZZ_REQUIRE(written[reply] == 0xFF, "a doorbell rang with the reply area at 0x%03X holding 0x%02X, not pending", reply,
                 written[reply]);
    if (written[block] == SWITCH_COMMAND)
        operate_switches();
}

void kit_world::operate_switches() {
    // Read without a flush: the operator acts only on text the program has really put on the
    // screen by now.
    const std::string message = kit_console_seen().row_text(MESSAGE_LINE);
    if (message.find("move all dip switches") != std::string::npos) {
        own->set_switches(0);
    } else if (message.find("turn down") != std::string::npos) {
        const std::uint8_t down = own->switches();
        // Sets one more bit from the bottom at each call: 0x00, 0x01, 0x03, 0x07, up to the switch
        // mask.
        own->set_switches(static_cast<std::uint8_t>((down << 1 | 1) & CARD_SWITCH_MASK));
    }
}

void kit_world::watch_link_write(std::uint16_t port, std::uint8_t value) {
    if (port == LINK_DATA) {
        FUZZ_REQUIRE((wr[5] & 0x08) != 0 && (wr[4] & 0x0C) != 0,
                     "a character went to the link before its channel was set up (WR4 0x%02X, WR5 0x%02X)", wr[4], wr[5]);
        FUZZ_REQUIRE(!sent_before || all_sent_seen,
                     "character 0x%02X went to the link before the last one had gone (no all sent read since)", value);
        sent_before = true;
        all_sent_seen = false;
        // A 0x00 closes the text and is not stored in it; two in a row record an empty text.
        if (value == 0x00) {
            texts_sent.push_back(text_going);
            text_going.clear();
        } else {
            text_going += static_cast<char>(value);
        }
        return;
    }
    // A control write goes to the register the pointer names, and the pointer falls back to 0.
    // Writing 0x05 and then 0x08 selects register 5 and stores 0x08 there. The mask with 0x07
    // below keeps the index inside the array.
    const std::uint8_t reg = pointer;
    pointer = 0;
    wr[reg] = value;
    if (reg == 0) {
        if ((value & 0x38) == 0x18) { // channel reset
            // After a reset both registers must be programmed again before a character may go, and
            // the first character needs no all-sent reading.
            wr = {};
            sent_before = false;
        }
        pointer = value & 0x07;
    }
}

void kit_world::watch_link_read(std::uint16_t port, std::uint8_t value) {
    if (port == LINK_DATA) {
        FUZZ_REQUIRE(character_seen, "the program read the link's data port without RR0 saying a character was there");
        character_seen = false;
        return;
    }
    const std::uint8_t reg = pointer;
    pointer = 0;
    // Once seen, a character stays announced until the data port is read, even if a later status
    // read lacks the bit. One announcement allows one data read.
    if (reg == 0 && (value & 0x01) != 0)
        character_seen = true;
    if (reg == 1 && (value & 0x01) != 0)
        all_sent_seen = true;
}

void kit_world::watch_pic_write(std::uint16_t port, std::uint8_t value) {
    if (port == command_port) {
        FUZZ_REQUIRE(value == 0x20, "the program wrote 0x%02X to the interrupt controller's command port", value);
        ++end_of_interrupts;
        return;
    }
    FUZZ_REQUIRE(mask_read, "the program wrote the interrupt mask 0x%02X without reading it first", value);
    // With card bit 0x08, going from 0xB8 to 0xB0 passes; going to 0xA0 changes 0x18 and is a
    // finding.
    FUZZ_REQUIRE(((value ^ mask) & ~card_bit) == 0, "the program changed the interrupt mask from 0x%02X to 0x%02X: more than the card's bit",
                 mask, value);
    // The reading is used up, so the next mask write needs a new one.
    mask_read = false;
    mask = value;
    line_unmasked = (value & card_bit) == 0;
}

void kit_world::finish() {
    scripted_machine& m = the_machine();
    // Host memory is judged from the machine's log after the run, so such a breach shows up here
    // and not at the access itself.
    for (const hw_access& a : m.log()) {
        if (a.kind == hw_access_kind::memory_read)
            FUZZ_REQUIRE(a.address == MACHINE_TYPE_BYTE, "the program read host memory at %05X", a.address);
        if (a.kind == hw_access_kind::memory_write)
            FUZZ_REQUIRE(a.address >= VECTOR_ENTRY && a.address < VECTOR_ENTRY + 4,
                         "the program wrote 0x%02X to host memory at %05X", a.value, a.address);
    }
    FUZZ_REQUIRE(end_of_interrupts == m.interrupts_taken(), "%zu interrupts taken, %u ends of interrupt sent",
                 m.interrupts_taken(), end_of_interrupts);
    const char* broken = own->inconsistency();
    FUZZ_REQUIRE(broken == nullptr, "the card model at the end: %s", broken);
}

// These globals outlive a run because the process goes on to the next input; without this, one
// input's result could depend on those before it.
void reset_kit_variables() {
    own_station = 0;
    sock_id = sock_cmd = sock_reply = sock_data = sock_size = 0;
    card_addr_hi_port = CARD_ADDR_HI_PORT;
    card_doorbell_port = CARD_DOORBELL_PORT;
    card_addr_lo_port = CARD_ADDR_LO_PORT;
    card_data_port = CARD_DATA_PORT;
    std::memset(link_buffer, 0, sizeof link_buffer);
    machine_type = pic_command_port = pic_mask_port = card_irq_bit = 0;
    interrupt_seen = 0;
}
