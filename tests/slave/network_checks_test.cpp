// The network checks against a master played by the link peer and the card
// double: echo, interrupt, transmission and reception, with every row of
// their failure table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/interrupt_handler.h"
#include "tests/slave/slave_world.h"
#include "tests/support/row_name.h"

using namespace sim;

namespace {

// Runs one network check of the slave at a time and compares its result, its traffic and the
// screen with a table row. A test first scripts the other side, through the card double's answers
// and the peer's reactions to texts, then calls start_up and then the check. Master and card react
// inside callbacks, so an answer comes only once the slave has sent what triggers it. The verdict
// of a check goes into its own row and, for the echo, transmission and reception checks, a failure
// message into row 21.
constexpr int NO_ANSWER = card_double::NO_ANSWER;
using strings = std::vector<std::string>;

// --- echo, row 11 -----------------------------------------------------------

struct echo_case {
    const char* name;
    // Addresses not listed keep the answers the card double has; a row that needs PEER silent
    // overrides it with 0x01 or NO_ANSWER.
    std::vector<std::pair<int, int>> answers; // address, poll answer
    std::int16_t result;
    // It is also 0 when a peer at address 0 is found, so only result tells that row from a
    // failure.
    std::int16_t peer;    // peer_station afterwards (starts at 0)
    std::string message;
};

void PrintTo(const echo_case& row, std::ostream* os) { *os << row.name; }

// Only the status 0xC0 counts as a station: 0x01, 0xC1 and a time-out do not.
const echo_case ECHO_CASES[] = {
    {"OnePeer", {{PEER, 0xC0}}, 0, PEER, ""},
    {"PeerAtAddress0", {{PEER, 0x01}, {0, 0xC0}}, 0, 0, ""},
    {"PeerAtAddress63", {{PEER, 0x01}, {63, 0xC0}}, 0, 63, ""},
    {"NobodyAnswers", {{PEER, 0x01}}, -1, 0, "no other station found"},
    {"TimeOutsDoNotCount", {{PEER, NO_ANSWER}, {3, NO_ANSWER}}, -1, 0, "no other station found"},
    {"OtherStatusDoesNotCount", {{PEER, 0xC1}}, -1, 0, "no other station found"},
    {"TwoAnswer", {{PEER, 0xC0}, {40, 0xC0}}, -1, 0, "multiple receiving stations found"},
    {"OwnAddressCounts", {{PEER, 0xC0}, {OWN, 0xC0}}, -1, 0, "multiple receiving stations found"},
};

// SlaveWorld is a gtest fixture already, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class EchoCheck : public SlaveWorld, public ::testing::WithParamInterface<echo_case> {};

TEST_P(EchoCheck, NeedsExactlyOneStation) {
    const auto& c = GetParam();
    for (const auto& [address, answer] : c.answers)
        card.poll_answers[static_cast<std::size_t>(address)] = answer;
    start_up();
    EXPECT_EQ(test_network_echo(), c.result);
    EXPECT_EQ(peer_station, c.peer);
    screen_rows expected = board_with({{11, c.result == 0 ? PASSED : FAILED}});
    if (!c.message.empty())
        expected[21] = c.message;
    EXPECT_TRUE(screen_is(screen(), expected));
    // The polling does not stop at the second answer: the count is 64 for every row of the table.
    EXPECT_EQ(std::count(card.codes.begin(), card.codes.end(), 0x02), 64) << "every address 0 to 63 is polled";
}

INSTANTIATE_TEST_SUITE_P(Answers, EchoCheck, ::testing::ValuesIn(ECHO_CASES), row_name{});

// --- interrupt, row 12 ------------------------------------------------------

struct interrupt_case {
    const char* name;
    std::uint8_t type;
    std::uint8_t mask_before; // as the machine was started
    // Whether the card's interrupt comes at all. It is true on the machines that cannot unmask,
    // where the mask of 0xFF still keeps it out.
    bool arrives;
    // For type 0 this is mask_before with the card's bit 0x08 set: 0xB3 | 0x08 = 0xBB. In the
    // other rows it equals mask_before, as the controller is not touched.
    std::uint8_t mask_after;
    std::string row12;        // the whole of row 12 when it is not the plain verdict row
    std::string warning;      // row 15, where start-up left the cursor; "" for none
};

void PrintTo(const interrupt_case& row, std::ostream* os) { *os << row.name; }

const interrupt_case INTERRUPT_CASES[] = {
    {"Arrives", 0, 0x00, true, 0x08, board_row(12, PASSED), ""},
    {"NeverArrives", 0, 0x00, false, 0x08, board_row(12, FAILED), ""},
    {"OtherLinesKept", 0, 0xB3, true, 0xBB, board_row(12, PASSED), ""},
    // The controller is left alone: the line the machine came up with stays
    // masked. The warning comes again from column 40, behind " testing ....",
    // and the verdict covers its first four characters; it ends short of
    // column 80, so row 13 below keeps its label even on a terminal that wraps.
    {"UnknownMachineCannotUnmask", 7, 0xFF, true, 0xFF,
     "Interrupt test            ***  failed  *** machine type 7: no interrupt !", "the machine type 7: no interrupt !"},
    {"WidestUnknownType", 255, 0xFF, true, 0xFF,
     "Interrupt test            ***  failed  *** machine type 255: no interrupt !",
     "the machine type 255: no interrupt !"},
    // The Q9's own warning, as the model without a card interrupt has it.
    {"Q9CannotUnmask", 2, 0xFF, true, 0xFF, "Interrupt test            ***  failed  *** , I'm trapped in a Q9 !",
     "help, I'm trapped in a Q9 !"},
};

class InterruptCheck : public SlaveWorld, public ::testing::WithParamInterface<interrupt_case> {};

TEST_P(InterruptCheck, AlwaysLetsTheRunGoOn) {
    const auto& c = GetParam();
    // start_up already prints the warning for this type, so the byte has to be in place before it
    // runs.
    machine.memory(0x0040, 0x0001) = c.type;
    pic.mask = c.mask_before;
    interrupt_arrives = c.arrives;
    std::vector<std::size_t> opened_at_text;
    // Notes how many sockets were open at each text and then hands the text to master_hears, so
    // the master still reacts.
    peer.on_text = [&](const std::string& text) {
        opened_at_text.push_back(card.opened.size());
        master_hears(text);
    };
    start_up();
    // The result is 0 even when row 12 says failed; the verdict shows on the screen only.
    EXPECT_EQ(test_interrupt(), 0);

    EXPECT_EQ(peer.texts_sent, (strings{"XXX", "11111"}));
    EXPECT_EQ(opened_at_text, (std::vector<std::size_t>{0, 1})) << "socket 1 opens between \"XXX\" and \"11111\"";
    EXPECT_EQ(card.opened, std::vector<int>{1});
    EXPECT_EQ(pic.mask, c.mask_after) << "mask register at the end: the card line masked again";
    EXPECT_GE(machine.delay_steps(), 80000u) << "eight waits of 10000";

    screen_rows expected = board_with({});
    expected[12] = c.row12;
    if (!c.warning.empty())
        expected[15] = c.warning;
    EXPECT_TRUE(screen_is(screen(), expected)) << "row 13 keeps \"" << board_row(13, NOT_DONE) << "\"";
    EXPECT_LT(screen().row_trimmed(12).size(), 80u) << "row 12 reaches column 80: \"" << screen().row_trimmed(12) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptCheck, ::testing::ValuesIn(INTERRUPT_CASES), row_name{});

// The flag is read only after the line is masked again: an interrupt that
// comes in the window is counted, the vector points at the handler.
TEST_F(SlaveWorld, InterruptCheckInstallsTheHandlerAtVector53) {
    start_up();
    test_interrupt();
    EXPECT_EQ(machine.interrupts_taken(), 1u);
    EXPECT_EQ(pic.end_of_interrupts, 1);
    far_address code = hw_handler_address(card_interrupt_handler);
    // Vector 0x53 has its entry at 0x53 * 4 = 0x14C: offset, then segment, each low byte first, so
    // the bytes 34 12 would read as 0x1234.
    EXPECT_EQ(machine.memory(0, 0x14C) | machine.memory(0, 0x14D) << 8, code.offset);
    EXPECT_EQ(machine.memory(0, 0x14E) | machine.memory(0, 0x14F) << 8, code.segment);
}

// --- transmission, row 13 ---------------------------------------------------

struct transmission_case {
    const char* name;
    int status;             // the card's transmit status
    // An empty string is still an answer: its terminator is sent and read. nullptr sends nothing.
    const char* answer;     // what the master says on the link, nullptr for nothing
    std::int16_t result;
    std::string message;
};

void PrintTo(const transmission_case& row, std::ostream* os) { *os << row.name; }

// An answer of exactly three characters passes whatever it says; the failing ones have none, 15 or
// more. A status of 0x80 or above ends the check before the link is read, 0x7F does not, and
// without a transmit reply the master's answer alone decides.
const transmission_case TRANSMISSION_CASES[] = {
    {"Yes", 0x00, "yes", 0, ""},
    {"AnyThreeCharacters", 0x00, "abc", 0, ""},
    {"Status7FStillWaits", 0x7F, "yes", 0, ""},
    {"LoadOfRubbish", 0x00, "load of rubbish", -1, "Transmission data errors - is cable upside down ?"},
    {"LoadOfOldUselessRubbish", 0x00, "load of old useless rubbish", -1,
     "Transmission data errors - is cable upside down ?"},
    {"EmptyAnswer", 0x00, "", -1, "Transmission data errors - is cable upside down ?"},
    {"Status80", 0x80, "yes", -1, "packetmover card transmission retry count exceeded"},
    {"StatusFE", 0xFE, "yes", -1, "packetmover card transmission retry count exceeded"},
    {"NoTransmitReplyStillWaits", NO_ANSWER, "load of rubbish", -1,
     "Transmission data errors - is cable upside down ?"},
    {"NoTransmitReplyMasterSaysYes", NO_ANSWER, "yes", 0, ""},
    {"MasterNeverAnswers", 0x00, nullptr, -1,
     "No answer from master station - check the coordination cable and the master"},
};

class TransmissionCheck : public SlaveWorld, public ::testing::WithParamInterface<transmission_case> {};

TEST_P(TransmissionCheck, JudgesTheAnswerByItsLength) {
    const auto& c = GetParam();
    card.transmit_status = c.status;
    // The master answers from within the transmission, so nothing is on the link before the packet
    // has gone.
    card.on_transmit = [&](const card_double::transmission&) {
        if (c.answer != nullptr)
            peer.feed(c.answer);
    };
    // Otherwise the echo check sets the peer; it does not run here.
    peer_station = PEER;
    start_up();
    EXPECT_EQ(test_transmission(), c.result);

    EXPECT_EQ(peer.texts_sent, (strings{"XXX", "22222"}));
    ASSERT_EQ(card.sent.size(), 1u);
    EXPECT_EQ(card.sent[0].station, PEER);
    EXPECT_EQ(card.sent[0].socket_byte, 0x80);
    EXPECT_EQ(card.sent[0].text, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_GE(machine.delay_steps(), 5000u);
    bool retry = c.status >= 0x80;
    // "yes" costs four reads of the data port, its three characters and a terminator. After a
    // failed transmission or with a silent master nothing is read.
    EXPECT_EQ(machine.count(hw_access_kind::port_in, 0x60), retry || c.answer == nullptr ? 0u : std::strlen(c.answer) + 1)
        << "characters read off the link";

    screen_rows expected = board_with({{13, c.result == 0 ? PASSED : FAILED}});
    if (!c.message.empty())
        expected[21] = c.message;
    EXPECT_TRUE(screen_is(screen(), expected));
}

INSTANTIATE_TEST_SUITE_P(Answers, TransmissionCheck, ::testing::ValuesIn(TRANSMISSION_CASES), row_name{});

// The bound is counted in empty polls of the link: an answer that starts
// within it is taken, one that would start at the hundred-thousandth poll is not.
struct late_case {
    const char* name;
    long silent_polls; // empty reads of RR0 before the answer starts
    std::int16_t result;
};

void PrintTo(const late_case& row, std::ostream* os) { *os << row.name; }

// 99999 empty polls still leave one of the 100000 for the answer to start in; 100000 leave none.
const late_case LATE_CASES[] = {
    {"AfterTenThousandPolls", 10000, 0},
    {"JustInsideTheBound", 99999, 0},
    {"AtTheBound", 100000, -1},
};

class LateAnswer : public SlaveWorld, public ::testing::WithParamInterface<late_case> {};

TEST_P(LateAnswer, IsTakenOnlyWithinTheBound) {
    const auto& c = GetParam();
    card.on_transmit = [&](const card_double::transmission&) { peer.feed_after_idle("yes", c.silent_polls); };
    peer_station = PEER;
    start_up();
    EXPECT_EQ(test_transmission(), c.result);
    EXPECT_EQ(screen().row_trimmed(13), board_row(13, c.result == 0 ? PASSED : FAILED));
}

INSTANTIATE_TEST_SUITE_P(Bound, LateAnswer, ::testing::ValuesIn(LATE_CASES), row_name{});

// --- reception, row 14 ------------------------------------------------------

struct reception_case {
    const char* name;
    // Runs on the fixture before start_up; an empty body leaves the default, in which all four
    // messages arrive.
    std::function<void(SlaveWorld&)> spoil;
    std::int16_t result;
    // Includes the socket whose opening failed, as the check asks for it and then stops: a refusal
    // at socket 3 gives 1, 2, 3.
    std::vector<int> opened;
    std::string message;
};

void PrintTo(const reception_case& row, std::ostream* os) { *os << row.name; }

// Socket 1 is read twice by its open; then the check's first reading and up
// to 20000 re-readings.
void ready_at_read(SlaveWorld& w, int reads_after_open) {
    // Turns off the messages the world would deliver itself, so that the ones scripted here are
    // the only ones.
    w.messages_arrive = false;
    w.card.deliver_after_reads(1, PEER, "Hello there chan one !", reads_after_open);
    // The other three are ready as soon as the master is asked, so only socket 1 decides about the
    // time-out.
    w.peer.on_text = [&w](const std::string& text) {
        if (text == "33333") {
            w.card.deliver(2, PEER, "Hello there chan two !");
            w.card.deliver(3, PEER, "Hello there chan three !");
            w.card.deliver(4, PEER, "Hello there chan four !");
        }
    };
}

// In the row that just passes, 2 reads by the open, 1 first reading and 19999 re-readings go by
// without the message, so the 20000th re-reading finds it. With 20000 such re-readings no further
// one follows and the check times out.
const reception_case RECEPTION_CASES[] = {
    {"AllFourArrive", [](SlaveWorld&) {}, 0, {1, 2, 3, 4}, ""},
    {"Socket3WillNotOpen", [](SlaveWorld& w) { w.card.open_answers[3] = 0x00; }, -1, {1, 2, 3},
     "Could not set up receive sockets properly"},
    {"Socket1OpenTimesOut", [](SlaveWorld& w) { w.card.open_answers[1] = NO_ANSWER; }, -1, {1},
     "Could not set up receive sockets properly"},
    {"NothingArrives", [](SlaveWorld& w) { w.messages_arrive = false; }, -1, {1, 2, 3, 4},
     "Timeout while waiting for messages"},
    {"ReadyAtThe20000thReread", [](SlaveWorld& w) { ready_at_read(w, 2 + 1 + 19999); }, 0, {1, 2, 3, 4}, ""},
    {"ReadyOneReadTooLate", [](SlaveWorld& w) { ready_at_read(w, 2 + 1 + 20000); }, -1, {1, 2, 3, 4},
     "Timeout while waiting for messages"},
    {"Socket2MessageMissing",
     [](SlaveWorld& w) {
         // Socket 1 gets its message, so the wait ends in time; the gap at socket 2 is a separate
         // failure with its own text.
         w.messages_arrive = false;
         w.peer.on_text = [&w](const std::string& text) {
             if (text == "33333") {
                 w.card.deliver(1, PEER, "Hello there chan one !");
                 w.card.deliver(3, PEER, "Hello there chan three !");
                 w.card.deliver(4, PEER, "Hello there chan four !");
             }
         };
     },
     -1, {1, 2, 3, 4}, "Could not receive message correctly"},
};

class ReceptionCheck : public SlaveWorld, public ::testing::WithParamInterface<reception_case> {};

TEST_P(ReceptionCheck, OpensFourSocketsAndCollectsFourMessages) {
    const auto& c = GetParam();
    c.spoil(*this);
    start_up();
    EXPECT_EQ(test_reception(), c.result);
    EXPECT_EQ(card.opened, c.opened) << "sockets opened, in order";
    bool opened_all = c.opened.size() == 4;
    EXPECT_EQ(peer.texts_sent, opened_all ? (strings{"XXX", "33333"}) : strings{})
        << "the master is asked only once every socket is open";
    screen_rows expected = board_with({{14, c.result == 0 ? PASSED : FAILED}});
    if (!c.message.empty())
        expected[21] = c.message;
    EXPECT_TRUE(screen_is(screen(), expected));
    if (c.result == 0) {
        // rx_buffer is indexed by socket number, and the comparison also needs the stored text to
        // be terminated.
        EXPECT_STREQ(reinterpret_cast<const char*>(rx_buffer[1]), "Hello there chan one !");
        EXPECT_STREQ(reinterpret_cast<const char*>(rx_buffer[4]), "Hello there chan four !");
    }
}

INSTANTIATE_TEST_SUITE_P(Sockets, ReceptionCheck, ::testing::ValuesIn(RECEPTION_CASES), row_name{});

} // namespace
