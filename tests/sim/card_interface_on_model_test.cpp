// The card interface's own routines (card/) on the card model, plugged into
// a virtual machine's bus, with a second card on the network as the far
// station: what the programs get from a real card.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "card/commands.h"
#include "card/port.h"
#include "card/socket_table.h"
#include "card/transfer.h"
#include "sim/virtual_machine.h"
#include "slave/receive_buffers.h"
#include "tests/sim/card_harness.h"

using namespace sim;

using namespace card_test;

namespace {

// The same numbers serve as switch settings and as station addresses on the network.
constexpr std::uint8_t HERE = 0x2A;
constexpr std::uint8_t THERE = 0x01;
const char* const ALPHABET = "abcdefghijklmnopqrstuvwxyz";

class CardInterfaceOnModel : public ::testing::Test {
protected:
    // Declaration order matters: both cards take the machine's clock and trace, and far keeps a
    // reference to there, so each must come after what it uses.
    virtual_machine vm{MACHINE_TYPE_0, 1};
    card here{vm.clock(), vm.trace(), bench::at_address(HERE)};
    card there{vm.clock(), vm.trace(), bench::at_address(THERE)};
    // Declared after the cards, so it is destroyed before them, the same order as in bench.
    network_medium medium;
    host far{vm.clock(), there}; // the far station's host, driven by the test

    void SetUp() override {
        // A failed mapping is fatal in SetUp, so the test body is skipped rather than run against
        // a bus without the card. Only here is mapped; there is reached through far.
        ASSERT_TRUE(vm.bus().map(CARD_PORT_FIRST, CARD_PORT_LAST, here));
        medium.attach(here, vm.clock());
        medium.attach(there, vm.clock());
        vm.install();
        // A global that outlives the fixture: card_read_switches changes it, so a value from an
        // earlier test would otherwise carry over.
        own_station = 0;
    }
    // Reads up to the first zero byte, so the buffer must already be terminated.
    static std::string rx_text(int socket) {
        return std::string(reinterpret_cast<const char*>(rx_buffer[socket]));
    }
};

TEST_F(CardInterfaceOnModel, SwitchesAndIdentityAgree) {
    here.set_switches(0x15);
    EXPECT_EQ(card_read_switches(), 0x15);
    EXPECT_EQ(own_station, 0x15);
    EXPECT_EQ(card_identity(), 0x15);
    here.set_switches(0x3F);
    EXPECT_EQ(card_read_switches(), 63) << "all six switches down";
}

TEST_F(CardInterfaceOnModel, ScanOfEveryAddressFindsOnlyTheOtherStation) {
    std::string present;
    // The range takes in HERE (0x2A, 42), so a station's poll of its own address must not count as
    // present.
    for (std::int16_t a = 0; a < 64; ++a) {
        const std::int16_t r = card_poll_station(a);
        EXPECT_GE(r, 0) << "poll of " << a << " gave no reply";
        if (r == REPLY_STATION_PRESENT)
            present += std::to_string(a) + " ";
    }
    EXPECT_EQ(present, "1 ");
}

TEST_F(CardInterfaceOnModel, ProcessorMemoryReadWriteAndVersion) {
    EXPECT_EQ(card_read_memory(0xF800), 0x2B);
    const std::int16_t saved = card_read_memory(0xE1);
    ASSERT_GE(saved, 0);
    std::string wrong;
    // Stops at 0xFE. In the harness's own memory read the value comes back in the reply byte,
    // where 0xFF means the reply is still pending.
    for (std::int16_t v = 0; v < 0xFF; ++v) {
        // A failed write skips the read, and bad values are gathered so that one failure lists
        // them all.
        if (card_write_memory(0xE1, v) < 0 || card_read_memory(0xE1) != v)
            wrong += hex2(static_cast<unsigned>(v)) + " ";
    }
    EXPECT_EQ(wrong, "") << "values that did not read back at 0xE1";
    EXPECT_GE(card_write_memory(0xE1, saved), 0);
    EXPECT_EQ(card_read_memory(0xE1), saved);
}

TEST_F(CardInterfaceOnModel, OpenSocketsWaitWithTheOpenStatus) {
    for (std::int16_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(card_open_socket(n), REPLY_SOCKET_OPEN) << "socket " << n;
        EXPECT_EQ(card_socket_state(n), REPLY_SOCKET_OPEN) << "socket " << n;
    }
    EXPECT_GE(card_close_socket(4), 0);
}

TEST_F(CardInterfaceOnModel, TransmissionReachesTheFarSocket) {
    // Set by hand because SetUp cleared it and no switch read follows; the far side must find it
    // as the message's source byte.
    own_station = HERE;
    ASSERT_EQ(far.open_socket(1), 0xFE);
    // Zero is not demanded: a status below TRANSMIT_RETRIES_EXCEEDED still counts as delivered.
    const std::int16_t status = card_transmit(THERE, 1, ALPHABET);
    EXPECT_GE(status, 0);
    EXPECT_LT(status, TRANSMIT_RETRIES_EXCEEDED);
    EXPECT_EQ(far.message(1), ALPHABET);
    EXPECT_EQ(far.byte_at(0x051), HERE) << "source station";
}

TEST_F(CardInterfaceOnModel, TransmissionToAClosedSocketRunsOutOfRetriesWithinTheWait) {
    // No far socket was opened. A negative result would also fail the check, so giving up after
    // retries is told apart from getting no reply.
    const std::int16_t status = card_transmit(THERE, 1, ALPHABET);
    EXPECT_GE(status, TRANSMIT_RETRIES_EXCEEDED) << "the status must come before the reply wait ends";
}

TEST_F(CardInterfaceOnModel, ReceptionOfTheFourMessages) {
    // The empty first entry lets the index be the socket number.
    const char* texts[] = {"", "Hello there chan one !", "Hello there chan two !", "Hello there chan three !",
                           "Hello there chan four !"};
    for (std::int16_t n = 1; n <= 4; ++n)
        ASSERT_EQ(card_open_socket(n), REPLY_SOCKET_OPEN);
    // All four are sent before the first is received, so each message must wait in its own buffer
    // without disturbing the others.
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(far.transmit(HERE, n, texts[n], THERE), 0x00) << "socket " << n;
    EXPECT_EQ(card_socket_state(1), REPLY_MESSAGE_READY);
    for (std::int16_t n = 1; n <= 4; ++n) {
        // The fill has no zero byte, so both the text and its terminator must come from
        // card_receive.
        std::memset(rx_buffer[n], 0x55, sizeof rx_buffer[n]);
        EXPECT_EQ(card_receive(n), THERE) << "socket " << n;
        EXPECT_EQ(rx_text(n), texts[n]) << "socket " << n;
    }
}

TEST_F(CardInterfaceOnModel, ReceiveOnASocketThatStaysOpenTimesOut) {
    ASSERT_EQ(card_open_socket(3), REPLY_SOCKET_OPEN);
    EXPECT_EQ(card_receive(3), -1);
}

} // namespace
