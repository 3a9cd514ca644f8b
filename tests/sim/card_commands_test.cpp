// The firmware's commands, framed exactly as the card interface frames them,
// and the reply each one leaves in its reply area.
#include <functional>

#include <gtest/gtest.h>

#include "tests/sim/card_harness.h"

using namespace sim;

using namespace card_test;

namespace {

// One command, or a short sequence, run on a single card. The result is the last reply, with -1
// kept outside the byte range so that a missing reply cannot be mistaken for a status.
struct command_case {
    const char* name;
    // The address switches at start, which also give the station address.
    std::uint8_t switches;
    std::function<int(host&, card&)> run; // the reply status, or -1 for no reply
    int expected;
};

void PrintTo(const command_case& c, std::ostream* os) { *os << c.name; }

class CardCommand : public ::testing::TestWithParam<command_case> {};

// Each case gets a bench of its own, so open sockets and written memory do not pass from one case
// to the next.
TEST_P(CardCommand, AnswersWithItsStatus) {
    const command_case& c = GetParam();
    bench b;
    host h = b.add(bench::at_address(c.switches), false);
    const int got = c.run(h, *b.cards[0]);
    EXPECT_EQ(got, c.expected) << "reply " << (got < 0 ? std::string("none (time-out)") : hex2(static_cast<unsigned>(got)))
                               << ", expected "
                               << (c.expected < 0 ? std::string("none (time-out)") : hex2(static_cast<unsigned>(c.expected)));
    EXPECT_TRUE(b.cards[0]->consistent());
}

// The replies worth knowing are 0xFE for an open socket, 0x02 and 0x03 for closing one that was or
// was not open, 0x04 for no room, 0x01 for nobody at an address and 0xE0 for a refused command. An
// address with nothing behind it reads as 0xFF, which looks like no reply and so is expected as
// -1.
INSTANTIATE_TEST_SUITE_P(
    Commands, CardCommand,
    ::testing::Values(
        command_case{"identity_is_the_switch_setting", 0x15, [](host& h, card&) { return h.identity(); }, 0x15},
        command_case{"switches_read_one_for_each_switch_down", 0x15, [](host& h, card&) { return h.read_switches(); },
                     0x15},
        command_case{"switches_all_down_read_63", 0x3F, [](host& h, card&) { return h.read_switches(); }, 0x3F},
        command_case{"identity_follows_a_switch_moved_while_running", 0x15,
                     [](host& h, card& c) {
                         // Asked once before the switches move, so that an identity remembered
                         // from the first command would be noticed.
                         h.identity();
                         c.set_switches(0x2A);
                         return h.identity();
                     },
                     0x2A},
        command_case{"switch_reading_follows_the_hand", 0x00,
                     [](host& h, card& c) {
                         // Switch 3 stands for bit 2, which gives 0x04.
                         c.set_switches(0x04); // switch 3 down
                         return h.read_switches();
                     },
                     0x04},
        command_case{"memory_read_of_the_version_byte", 0, [](host& h, card&) { return h.read_memory(0xF800); }, 0x2B},
        command_case{"memory_write_answers_done", 0, [](host& h, card&) { return h.write_memory(0xE1, 0x5A); }, 0x00},
        command_case{"memory_write_then_read_back", 0,
                     [](host& h, card&) {
                         h.write_memory(0xE1, 0x5A);
                         return h.read_memory(0xE1);
                     },
                     0x5A},
        command_case{"every_ram_value_but_0xFF_reads_back", 0,
                     [](host& h, card&) {
                         // Stops at 0xFE, because 0xFF in the reply area means that no reply has
                         // come yet.
                         for (int v = 0; v < 0xFF; ++v) {
                             h.write_memory(0xE1, static_cast<std::uint8_t>(v));
                             // A failure returns 0x100 + v, which is above any reply byte and
                             // names the value that failed: 0x15A stands for 0x5A.
                             if (h.read_memory(0xE1) != v)
                                 return 0x100 + v;
                         }
                         return 0;
                     },
                     0},
        command_case{"ram_holding_0xFF_cannot_be_read", 0,
                     [](host& h, card&) {
                         // The write itself works, but the reply to the read is then 0xFF, the
                         // same as the mark placed in the reply area beforehand, and the host
                         // waits until it gives up.
                         h.write_memory(0xE1, 0xFF);
                         return h.read_memory(0xE1);
                     },
                     -1},
        command_case{"rom_is_not_writable", 0,
                     [](host& h, card&) {
                         // The reply to the write is not examined; what counts is that the version
                         // byte still reads 0x2B.
                         h.write_memory(0xF800, 0x12);
                         return h.read_memory(0xF800);
                     },
                     0x2B},
        command_case{"address_with_nothing_there_reads_open_bus", 0, [](host& h, card&) { return h.read_memory(0x4000); },
                     -1},
        command_case{"memory_command_with_another_operation_byte_is_refused", 0,
                     [](host& h, card&) { return h.command(0, 0x08, {0x00, 0xE1, 0x01, 0x00}); }, 0xE0},
        command_case{"open_answers_socket_open", 0, [](host& h, card&) { return h.open_socket(1); }, 0xFE},
        command_case{"open_again_answers_socket_open", 0,
                     [](host& h, card&) {
                         h.open_socket(2);
                         // The second open of the same socket must give the same reply as the
                         // first, so a caller need not know whether it is already open.
                         return h.open_socket(2);
                     },
                     0xFE},
        command_case{"close_of_an_open_socket", 0,
                     [](host& h, card&) {
                         // The open is needed here: closing a socket that was never opened answers
                         // 0x03 instead.
                         h.open_socket(3);
                         return h.close_socket(3);
                     },
                     0x02},
        command_case{"close_of_a_socket_never_opened", 0, [](host& h, card&) { return h.close_socket(4); }, 0x03},
        command_case{"a_fifth_socket_id_finds_no_room", 0,
                     [](host& h, card&) {
                         // Sockets 1 to 4 use the bytes 0x80 to 0xB0 and fill all the places there
                         // are.
                         for (int n = 1; n <= 4; ++n)
                             h.open_socket(n);
                         // Built by hand to carry 0xC0, the next socket byte after 0xB0. Its reply
                         // area is 0x02C0 or above only if so framed; here bytes 2 and 3 are
                         // filled in by the command helper.
                         return h.command(1, 0xF0, {0xC0, 0x00, 0x02, 0xD0, 0x01, 0x30, 0x00});
                     },
                     0x04},
        command_case{"poll_of_own_address_finds_nobody", 9, [](host& h, card&) { return h.poll(9); }, 0x01},
        command_case{"poll_with_no_network_finds_nobody", 9, [](host& h, card&) { return h.poll(3); }, 0x01},
        command_case{"unknown_command_is_refused", 0, [](host& h, card&) { return h.command(0, 0x77, {}); }, 0xE0}),
    [](const auto& row) { return std::string(row.param.name); });

// The reply comes exactly the command's processing time after the third byte.
struct timing_case {
    const char* name;
    // Bytes 2 and 3 hold the address of the reply area, high byte first: 0x02, 0x50 is 0x250. The
    // parameters of the command follow.
    std::vector<std::uint8_t> block; // at 0x040, reply area 0x250
    vtime processing;
    std::uint8_t reply;
};

void PrintTo(const timing_case& c, std::ostream* os) { *os << c.name; }

class CardCommandTiming : public ::testing::TestWithParam<timing_case> {};

// Rings the doorbell by hand, because the test needs control of the clock between the bytes and
// right after the last one.
TEST_P(CardCommandTiming, ReplyAppearsAtTheEndOfTheProcessingTime) {
    const timing_case& c = GetParam();
    bench b;
    host h = b.add(bench::at_address(0x21), false);
    // Marks the reply area with 0xFF; a changed byte then shows that the reply has arrived.
    h.poke(0x250, {0xFF});
    h.poke(0x040, c.block);
    // The three bytes 0x00, 0x00, 0x40 give the block's address, 0x040. The card is busy after
    // each, so the clock is moved on before the next is written. After the third it is not, as the
    // processing time starts there.
    h.out(DOORBELL, 0x00);
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    h.out(DOORBELL, 0x00);
    b.clock.advance(timing::DOORBELL_BYTE_BUSY);
    h.out(DOORBELL, 0x40);
    // One step short of the end the mark must still be there, and the single step after it must
    // bring the reply. The pair fixes the time exactly, where one check would only bound it.
    b.clock.advance(c.processing - 1);
    EXPECT_EQ(h.byte_at(0x250), 0xFF) << "reply before the processing time was over";
    b.clock.advance(1);
    EXPECT_EQ(h.byte_at(0x250), c.reply) << "reply at the end of the processing time";
}

// Memory commands have a processing time of their own. A poll that nobody answers takes the
// ordinary command time plus the whole network time-out.
INSTANTIATE_TEST_SUITE_P(
    Timing, CardCommandTiming,
    ::testing::Values(timing_case{"identity", {0x01, 0x00, 0x02, 0x50}, timing::FIRMWARE_COMMAND, 0x21},
                      timing_case{"switches", {0x20, 0x00, 0x02, 0x50}, timing::FIRMWARE_COMMAND, 0x21},
                      timing_case{"memory_read", {0x08, 0x00, 0x02, 0x50, 0xF8, 0x00, 0x00, 0x00},
                                  timing::FIRMWARE_MEMORY_COMMAND, 0x2B},
                      timing_case{"open", {0xF0, 0x00, 0x02, 0x50, 0x80, 0x00, 0x02, 0xD0, 0x01, 0x30, 0x00},
                                  timing::FIRMWARE_COMMAND, 0xFE},
                      timing_case{"poll_of_nobody", {0x02, 0x00, 0x02, 0x50, 0x05},
                                  timing::FIRMWARE_COMMAND + timing::NET_POLL_TIMEOUT, 0x01}),
    [](const auto& row) { return std::string(row.param.name); });

// The 6801's on-chip registers are not modelled: a memory command there
// reads 0x00 and says so on the trace; the rest of the space is modelled.
struct register_case {
    const char* name;
    std::uint16_t address;
    bool write;
    int reply;
    // Whether the access must leave a record on the trace.
    bool unmodelled;
};

void PrintTo(const register_case& c, std::ostream* os) { *os << c.name; }

class CardOnChipRegisters : public ::testing::TestWithParam<register_case> {};

TEST_P(CardOnChipRegisters, AreTracedAsUnmodelled) {
    const register_case& c = GetParam();
    bench b;
    host h = b.add({}, false);
    std::vector<std::uint32_t> traced;
    // Category and sink are set before the access, so the record it causes is not missed.
    b.trace.enable_category(trace_category::unmodelled);
    b.trace.set_sink([&traced](const trace_event& e) { traced.push_back(e.address); });
    const int got = c.write ? h.write_memory(c.address, 0x12) : h.read_memory(c.address);
    EXPECT_EQ(got, c.reply);
    // Comparing the whole list demands exactly one record, so a second one for the same access
    // would fail too.
    if (c.unmodelled)
        EXPECT_EQ(traced, std::vector<std::uint32_t>{c.address}) << "one unmodelled record, at the register's address";
    else
        EXPECT_TRUE(traced.empty()) << traced.size() << " unmodelled records for a modelled address";
}

// The registers fill 0x0000 to 0x001F, and both ends are tried. 0x0020 is the first address past
// them: nothing is there, it reads as open bus, and the reply is a time-out without a trace
// record.
INSTANTIATE_TEST_SUITE_P(
    Registers, CardOnChipRegisters,
    ::testing::Values(register_case{"first_register_read", 0x0000, false, 0x00, true},
                      register_case{"last_register_written", 0x001F, true, 0x00, true},
                      register_case{"ram_is_modelled", 0x0080, false, 0x00, false},
                      register_case{"open_bus_is_modelled", 0x0020, false, -1, false},
                      register_case{"version_byte_is_modelled", 0xF800, false, 0x2B, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The exact bytes of the card interface's memory read of 0xF800, port by port.
TEST(CardInterfaceLayout, MemoryReadOfTheVersionByte) {
    bench b;
    host h = b.add({}, false);
    // Port 0x120 takes the high byte of a card address, 0x124 the low byte, and 0x126 the data.
    // 0x02 and 0x50 select 0x250, where 0xFF is stored as the mark for no reply yet.
    h.out(0x120, 0x02);
    h.out(0x124, 0x50);
    h.out(0x126, 0xFF);
    h.out(0x120, 0x00);
    h.out(0x124, 0x40);
    // The address is set once for all eight bytes, as it moves on with each write to 0x126. The
    // block asks for memory 0xF800 and a reply at 0x250.
    for (std::uint8_t v : std::vector<std::uint8_t>{0x08, 0x00, 0x02, 0x50, 0xF8, 0x00, 0x00, 0x00})
        h.out(0x126, v);
    // The doorbell comes last, when both the mark and the block are in place.
    ASSERT_TRUE(h.ring(0x040));
    EXPECT_EQ(h.await_reply(0x250), 0x2B);
}

TEST(CardInterfaceLayout, OpenOfSocketFourThenAMessageLandsInItsAreas) {
    bench b;
    // The receiver is station 7 and the sender station 5; both sit on one bench so that the
    // message can pass between them.
    host far = b.add(bench::at_address(7));
    host near = b.add(bench::at_address(5));
    far.out(0x120, 0x01);
    far.out(0x124, 0xD0);
    far.out(0x126, 0xFF);
    far.out(0x120, 0x00);
    far.out(0x124, 0x30);
    // Opens the socket with byte 0xB0, socket 4, and names 0x1D0 as its reply area.
    for (std::uint8_t v : std::vector<std::uint8_t>{0xF0, 0x00, 0x01, 0xD0, 0xB0, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00})
        far.out(0x126, v);
    ASSERT_TRUE(far.ring(0x030));
    // The open must have been answered before the other station transmits, or there would be no
    // socket to receive the message.
    ASSERT_EQ(far.await_reply(0x1D0), 0xFE);
    EXPECT_EQ(near.transmit(7, 4, "Hello there chan four !", 5), 0x00);
    // The area that held the open's reply now describes the message: status 0, sender 5 and the
    // length 0x0017, which is the 23 characters of the text.
    EXPECT_EQ(hex_bytes(far.peek(0x1D0, 4)), "0x00 0x05 0x00 0x17");
    EXPECT_EQ(far.message(4), "Hello there chan four !");
}

// The transmission block of the card interface, byte for byte: to station 7,
// socket 1, the alphabet, own_station 5.
TEST(CardInterfaceLayout, TransmissionBlockOfTheAlphabet) {
    bench b;
    host far = b.add(bench::at_address(7));
    host near = b.add(bench::at_address(5));
    ASSERT_EQ(far.open_socket(1), 0xFE);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // The text is placed in card memory first; the command block carries only its address and
    // length.
    near.poke(0xC00, std::vector<std::uint8_t>(letters.begin(), letters.end()));
    // The mark for no reply, then own station 5 and the length 0x001A, 26 letters.
    near.poke(0x250, {0xFF, 0x05, 0x00, 0x1A});
    // Read in order: 0x40 to transmit, reply area 0x0250, socket byte 0x80, text at 0x0C00, length
    // 0x001A and, as the last byte, destination 7.
    near.poke(0x040, {0x40, 0x00, 0x02, 0x50, 0x80, 0x00, 0x0C, 0x00, 0x00, 0x1A, 0x00, 0x07});
    ASSERT_TRUE(near.ring(0x040));
    EXPECT_EQ(near.await_reply(0x250), 0x00);
    // Socket 1 of the receiver has its area at 0x050, and it shows the sender and length that were
    // placed in the sender's reply area.
    EXPECT_EQ(hex_bytes(far.peek(0x050, 4)), "0x00 0x05 0x00 0x1A");
    EXPECT_EQ(far.message(1), letters);
}

} // namespace
