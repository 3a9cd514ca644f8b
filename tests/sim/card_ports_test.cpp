// The card's host side through its ports: the address register, the two
// data paths, the ready bit and the doorbell, at the edges of their timing.
#include <gtest/gtest.h>

#include "tests/sim/card_harness.h"

using namespace sim;

using namespace card_test;

namespace {

// One port access of a script: a write, or a read and the byte it must give.
struct port_step {
    bool write;
    std::uint16_t port;
    // The byte to write or, for a read, the byte the card must return.
    std::uint8_t value;
};
// Named after port instructions so that a script reads as a port trace; CardDoorbell's member out
// hides this one.
port_step out(std::uint16_t port, std::uint8_t value) { return {true, port, value}; }
port_step in(std::uint16_t port, std::uint8_t expected) { return {false, port, expected}; }

struct port_script {
    const char* name;
    std::vector<port_step> steps;
};

// Lets the test framework print the script's name instead of the object's raw bytes.
void PrintTo(const port_script& s, std::ostream* os) { *os << s.name; }

class CardPortScript : public ::testing::TestWithParam<port_script> {};

// The card is consistent after every write.
void checked_out(host& h, std::uint16_t port, std::uint8_t value) {
    // The host's own check is non-fatal; this repeats it as a fatal one with state dumps. A fatal
    // failure only leaves this function, so a caller that must stop has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    h.out(port, value);
    const char* why = h.dev.inconsistency();
    ASSERT_EQ(why, nullptr) << "after out(" << hex4(port) << ", " << hex2(value) << "): " << why << "\n"
                            << dump_state(h.dev.state()) << "\n"
                            << dump_state(h.dev.firmware_part().state()) << "\n"
                            << dump_state(h.dev.network_part().state());
}

TEST_P(CardPortScript, EveryReadGivesItsByte) {
    bench b;
    // The card is off the network and the steps advance no virtual time, so the results depend on
    // the order of accesses alone.
    host h = b.add({}, false);
    const auto& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const port_step& s = steps[i];
        if (s.write) {
            ASSERT_NO_FATAL_FAILURE(checked_out(h, s.port, s.value)) << "step " << i;
            continue;
        }
        const std::uint8_t got = h.in(s.port);
        // A wrong byte does not end the script, so later reads still show whether the address
        // moved correctly.
        EXPECT_EQ(got, s.value) << "step " << i << ": in(" << hex4(s.port) << ") gave " << hex2(got) << ", expected " << hex2(s.value);
    }
}

// Example for loading_one_half_keeps_the_other: writing 0x01 at 0x210 moves the address to 0x211.
// Loading only the high half with 0x03 gives 0x311, so 0x02 lands there. The reads then find 0x01
// at 0x210, 0x00 at 0x310 and 0x02 at 0x311. In the high-byte script, 0xF3 keeps only its low four
// bits, so the address is 0x345.
INSTANTIATE_TEST_SUITE_P(
    AddressRegisterAndDataPaths, CardPortScript,
    ::testing::Values(
        port_script{"data_port_writes_and_reads_in_sequence",
                    {out(0x120, 0x00), out(0x124, 0x50), out(0x126, 0x11), out(0x126, 0x22), out(0x126, 0x33),
                     out(0x120, 0x00), out(0x124, 0x50), in(0x126, 0x11), in(0x126, 0x22), in(0x126, 0x33)}},
        port_script{"data_port_wraps_from_0xFFF_to_0x000",
                    {out(0x120, 0x0F), out(0x124, 0xFF), out(0x126, 0xAA), out(0x126, 0xBB),
                     out(0x120, 0x00), out(0x124, 0x00), in(0x122, 0xBB),
                     out(0x120, 0x0F), out(0x124, 0xFF), in(0x126, 0xAA), in(0x126, 0xBB)}},
        port_script{"peek_port_does_not_move_the_address",
                    {out(0x120, 0x01), out(0x124, 0x23), out(0x126, 0x5A), out(0x126, 0xA5),
                     out(0x120, 0x01), out(0x124, 0x23), in(0x122, 0x5A), in(0x122, 0x5A), in(0x126, 0x5A),
                     in(0x122, 0xA5)}},
        port_script{"high_byte_keeps_only_four_bits",
                    {out(0x120, 0xF3), out(0x124, 0x45), out(0x126, 0x77),
                     out(0x120, 0x03), out(0x124, 0x45), in(0x122, 0x77)}},
        port_script{"loading_one_half_keeps_the_other",
                    {out(0x120, 0x02), out(0x124, 0x10), out(0x126, 0x01), out(0x120, 0x03), out(0x126, 0x02),
                     out(0x120, 0x02), out(0x124, 0x10), in(0x122, 0x01), out(0x120, 0x03), in(0x122, 0x00),
                     out(0x124, 0x11), in(0x122, 0x02)}},
        port_script{"unused_ports_read_open_bus",
                    {in(0x124, 0xFF), in(0x121, 0xFF), in(0x127, 0xFF)}},
        port_script{"status_is_ready_with_other_bits_clear", {in(0x120, 0x80)}}),
    [](const auto& row) { return std::string(row.param.name); });

class CardDoorbell : public ::testing::Test {
protected:
    // Must precede h, which is built from it and keeps references to its clock and card.
    bench b;
    host h = b.add({}, false);

    void out(std::uint16_t port, std::uint8_t value) { checked_out(h, port, value); }
    // Reading the status takes no virtual time, so asking does not shift the instants being
    // tested.
    bool ready() { return (h.in(STATUS) & 0x80) != 0; }
    // An identity command in socket 0's block, pending mark in its reply area.
    void prepare_identity() {
        // The mark differs from the identity reply 0x00, so an unwritten reply cannot pass for an
        // answer.
        h.poke(0x250, {0xFF});
        // The last two bytes are the reply address, high byte first: 0x02, 0x50 is 0x250.
        h.poke(0x040, {0x01, 0x00, 0x02, 0x50});
    }
};

TEST_F(CardDoorbell, EachByteMakesTheCardBusyForOneByteTime) {
    ASSERT_TRUE(ready());
    out(DOORBELL, 0x00);
    // Stops one unit of virtual time short, then adds it, which pins the busy time exactly instead
    // of only bounding it.
    b.clock.advance(timing::DOORBELL_BYTE_BUSY - 1);
    EXPECT_FALSE(ready()) << "ready before DOORBELL_BYTE_BUSY had passed";
    b.clock.advance(1);
    EXPECT_TRUE(ready()) << "not ready DOORBELL_BYTE_BUSY after the byte";
}

TEST_F(CardDoorbell, ThirdByteStartsTheCommandAndTheCardStaysBusyUntilItsReply) {
    prepare_identity();
    out(DOORBELL, 0x00);
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    out(DOORBELL, 0x00);
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    // The low byte completes block 0x040. From here the busy time is FIRMWARE_COMMAND, not the
    // single byte time that followed the first two.
    out(DOORBELL, 0x40);
    b.clock.advance(timing::FIRMWARE_COMMAND - 1);
    EXPECT_FALSE(ready()) << "ready while the firmware works on the command";
    EXPECT_EQ(h.byte_at(0x250), 0xFF) << "reply written before FIRMWARE_COMMAND";
    b.clock.advance(1);
    EXPECT_TRUE(ready()) << "not ready once the reply is written";
    EXPECT_EQ(h.byte_at(0x250), 0x00) << "identity of a card with all switches up";
}

TEST_F(CardDoorbell, ByteOutOfStepIsDroppedAndTheNextDoorbellStillWorks) {
    prepare_identity();
    h.set_address(0x250);
    h.pause();
    out(DOORBELL, 0x40); // not a doorbell start: dropped
    // Waits for ready before each byte. Had the stray 0x40 counted as the first byte, the ring's
    // first two bytes would have completed block 0x000.
    ASSERT_TRUE(h.ring(0x040));
    EXPECT_EQ(h.await_reply(0x250), 0x00);
    EXPECT_EQ(b.cards[0]->firmware_part().state().block, 0x040);
}

TEST_F(CardDoorbell, ByteWrittenWhileBusyIsLost) {
    prepare_identity();
    out(DOORBELL, 0x00);
    // No time passes between the two writes, so this one meets a busy card. If it were accepted,
    // the next 0x00 would complete block 0x000 and 0x40 would be left over.
    out(DOORBELL, 0x00); // the 6801 is still storing the first: lost
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    out(DOORBELL, 0x00);
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    out(DOORBELL, 0x40);
    b.clock.advance(timing::FIRMWARE_COMMAND);
    EXPECT_EQ(b.cards[0]->firmware_part().state().block, 0x040)
        << "the lost byte was taken as the block address high byte";
    EXPECT_EQ(h.byte_at(0x250), 0x00);
}

// How soon the host can make the card send: the doorbell bytes still to
// come, then the firmware's command time; a byte that is dropped or lost
// brings it no nearer.
TEST_F(CardDoorbell, SoonestHostSendCountsTheBytesStillToCome) {
    const card& c = *b.cards[0];
    // Three bytes have two gaps between them, since the first could be written at once; the
    // reaction time follows the last. Each accepted byte takes one PORT_ACCESS off.
    const vtime three_to_come = 2 * timing::PORT_ACCESS + timing::HOST_REACTION;
    EXPECT_EQ(c.soonest_host_send(), three_to_come) << "idle";
    out(DOORBELL, 0x40); // out of step: dropped
    EXPECT_EQ(c.soonest_host_send(), three_to_come) << "after a dropped byte";
    // Lets any busy time pass, so that the coming 0x00 is taken as a first byte and not lost.
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    out(DOORBELL, 0x00);
    EXPECT_EQ(c.soonest_host_send(), timing::PORT_ACCESS + timing::HOST_REACTION) << "after the first byte";
    out(DOORBELL, 0x00); // lost: the card is still busy with the first
    EXPECT_EQ(c.soonest_host_send(), timing::PORT_ACCESS + timing::HOST_REACTION) << "after a lost byte";
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    out(DOORBELL, 0x00);
    EXPECT_EQ(c.soonest_host_send(), timing::HOST_REACTION) << "after the second byte";
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    // Filling the buffer between the second and third doorbell bytes is allowed: the address and
    // data ports do not disturb the doorbell's count.
    prepare_identity();
    out(DOORBELL, 0x40);
    // The count starts over, because another command from the host would need three new bytes.
    EXPECT_EQ(c.soonest_host_send(), three_to_come) << "a command under way is the firmware's, on the scheduler";
}

TEST_F(CardDoorbell, SwitchedOffCardAnswersNothing) {
    b.cards[0]->set_power(false);
    // The whole byte is compared, because 0xFF has the ready bit set and ready() would take a
    // switched-off card for a ready one.
    EXPECT_EQ(h.in(STATUS), 0xFF);
    h.poke(0x100, {0x12});
    EXPECT_EQ(h.byte_at(0x100), 0xFF);
    b.cards[0]->set_power(true);
    // Also shows that the 0x12 written while the power was off left no trace.
    EXPECT_EQ(h.byte_at(0x100), 0x00) << "a card switched on starts with a clear buffer";
    EXPECT_TRUE(b.cards[0]->consistent());
}

} // namespace
