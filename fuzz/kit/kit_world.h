#pragma once
// The hardware a kit program meets in the kit's fuzz targets, and the rules
// the kit keeps with it whatever it answers.
//
// The program runs on the scripted machine (platform/scripted_machine.h),
// one machine for the whole process, reset before every input. Behind it:
//   - the card: the bench's own card model (sim/card/card.h) on a network
//     with a healthy card beside it, at the card ports 0x120-0x127; virtual
//     time advances by the timing model's cost of every port access and
//     delay step, so the firmware answers as it would on the bench;
//   - the coordination link: one SIO channel at 0x60/0x62 with nobody at
//     the other end (nothing arrives, every character leaves at once);
//   - the interrupt controller's mask register, which reads what was last
//     written; the card interrupt comes when the card's line rises, and
//     every n-th port read besides, whenever the program has unmasked it;
//   - the machine-type byte at 0040:0001;
//   - an operator who does what the slave's message line asks: all the
//     switches up, then one more down at every switch reading.
// Every byte the program reads from a port is the faithful answer XORed
// with the next byte of the input: a zero byte keeps it, any other byte
// turns it into another. So every answer there is can come, and a run of
// zeros is a healthy card on a quiet link. The run ends when the input is
// spent (kit_input_spent is thrown out of the program), or when the program
// halts. With KIT_FUZZ_READS set in the environment every read is listed
// on standard error with its number, which is its byte's place in the
// input after the setup: to write a seed by hand, XOR the answer wanted
// with the faithful one there.
//
// Rules checked as the program goes (a broken one is a fuzz finding):
//   - it touches only its own ports: the card's, the link's, and the
//     interrupt controller's of its machine type (none on a type it does
//     not know), and reads no write-only port;
//   - buffer addresses have 12 bits;
//   - a doorbell byte goes only to a card that has just shown ready, each
//     doorbell is 0x00, high, low (a wait that timed out after 1000 reads
//     starts it afresh), and it names a socket's command block, holding a
//     command, the socket's reply area, and that area marked pending;
//   - a character goes to the link only once the last one has gone (all
//     sent read in RR1), and only after the channel has been programmed;
//     a character is read only after RR0 said one is there;
//   - the interrupt mask is changed only in the card's bit, read first;
//     the command port gets only end-of-interrupt, once for each
//     interrupt taken;
//   - host memory is read only at the machine-type byte and written only
//     in the card vector's table entry;
//   - no loop runs a million accesses without reading a port.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "faults/fault_text.h"
#include "fuzz/support/fuzz_input.h"
#include "platform/scripted_machine.h"
#include "sim/card/card.h"
#include "sim/clock.h"
#include "sim/network_medium.h"
#include "sim/trace.h"

// Thrown out of the program when the input has no byte left for a read.
struct kit_input_spent {};

struct kit_setup {
    std::uint8_t machine_type = 0;
    std::uint8_t own_switches = 0;  // the card's switches at power-on
    std::uint8_t peer_address = 1;  // the healthy card beside it
    unsigned interrupt_every = 0;   // reads between interrupts that no frame caused; 0: none
    std::string_view fault;         // from the fault menu, or ""
};

// The setup from the back of the input, so that it mutates apart from the answers.
kit_setup read_kit_setup(fuzz_input& in);

class kit_world final : public scripted_device {
public:
    kit_world(fuzz_input& input, const kit_setup& setup);
    ~kit_world() override;
    kit_world(const kit_world&) = delete;
    kit_world& operator=(const kit_world&) = delete;

    scripted_machine& machine();

    // After the run, however it ended: the rules that look at the whole run.
    void finish();

    const sim::card& own_card() const { return *own; }
    // The machine-type byte the program finds at 0040:0001.
    std::uint8_t machine_type_byte() const { return type_byte; }
    bool pic_known() const { return mask_port != 0; }

    bool port_in(std::uint16_t port, std::uint8_t& value) override;
    bool port_out(std::uint16_t port, std::uint8_t value) override;
    void delay_step() override;

    // What the program read last from 0x122, the reply byte.
    std::uint8_t last_reply_read() const { return reply_read; }
    // Doorbells rung whole since the world was made.
    unsigned doorbells() const { return rung; }
    // The texts the program sent on the link, each ended by its 0x00.
    const std::vector<std::string>& link_texts() const { return texts_sent; }

private:
    std::uint8_t faithful_in(std::uint16_t port);
    std::uint8_t lie();
    void charge(sim::vtime cost);
    void watch_card_read(std::uint16_t port, std::uint8_t value);
    void watch_card_write(std::uint16_t port, std::uint8_t value);
    void watch_link_write(std::uint16_t port, std::uint8_t value);
    void watch_link_read(std::uint16_t port, std::uint8_t value);
    void watch_pic_write(std::uint16_t port, std::uint8_t value);
    void card_line(bool high);
    void maybe_interrupt();
    void operate_switches();

    fuzz_input& input;
    sim::scheduler clock;
    sim::tracer trace{&clock};
    sim::fault_set faults;
    std::unique_ptr<sim::card> own;
    std::unique_ptr<sim::card> peer;
    std::unique_ptr<sim::network_medium> medium; // goes first: it takes the cards off

    std::uint8_t type_byte = 0;
    std::uint16_t command_port = 0, mask_port = 0;
    std::uint8_t card_bit = 0;
    unsigned interrupt_every;
    bool list_reads;
    unsigned reads = 0;
    unsigned since_read = 0;

    // The card as the program has set it up.
    std::array<std::uint8_t, 4096> written{}; // every buffer byte the program wrote
    std::uint16_t address = 0;
    bool ready_seen = false;   // the last status read showed ready, and no doorbell byte went since
    unsigned not_ready_reads = 0;
    int doorbell_step = 0;     // 0 expects 0x00, 1 the high byte, 2 the low byte
    std::uint8_t doorbell_high = 0;
    unsigned rung = 0;
    std::uint8_t reply_read = 0;

    // The link's channel as the program has set it up.
    std::uint8_t pointer = 0;
    std::array<std::uint8_t, 8> wr{};
    bool sent_before = false;  // a character has gone since the channel was reset
    bool all_sent_seen = true;
    bool character_seen = false;
    std::string text_going;
    std::vector<std::string> texts_sent;

    // The interrupt controller.
    std::uint8_t mask = 0xB8;
    bool mask_read = false;
    bool line_unmasked = false;
    unsigned end_of_interrupts = 0;
};

// The kit's program-wide variables that every program has (the card
// interface's, the link's, the machine's) back to their start-up values, as
// in a freshly loaded program. Each program's own (the slave's peer_station,
// the receive buffers) are its target's to reset.
void reset_kit_variables();
