// The transmission service: collect on socket 1, compare with the alphabet,
// answer on the link; the data error text; short messages after start-up
// and after an earlier complete alphabet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/master/master_world.h"
#include "tests/support/hex_text.h"
#include "tests/support/row_name.h"

using namespace sim;

namespace {

// One message and the traces it leaves: the text on the screen, the bytes behind it, the answer
// and the wait before that answer. Screen and bytes are kept apart because a NUL or a high byte
// does not show on the screen as itself.
struct transmission_case {
    const char* name;
    const char* earlier;  // a message served first, or nullptr
    const char* message;  // what the slave sends, or nullptr for nothing
    std::size_t length;   // of message (it may hold any byte)
    std::string row20;    // as shown
    std::string raw20;    // the bytes written for row 20, from the message on
    std::string answer;   // on the link
    std::uint64_t delay;  // delay steps before the answer
};

void PrintTo(const transmission_case& row, std::ostream* os) { *os << row.name; }

// Fills two fields at once, message and length. The length comes from sizeof less the terminator,
// so a NUL inside the text would still be counted. It needs a string literal: given a pointer,
// sizeof would yield the size of the pointer.
#define MSG(text) text, sizeof text - 1

// Only the first 26 bytes are compared, so "0123" after the alphabet does no harm. A message of 20
// letters ends at t, index 19; index 20 should be u but holds the cleared NUL, which gives "data
// error at 20 u - " and a NUL that the trimmed row does not show. In the high-byte row the escape
// ends at E9 because g is not a hex digit.
const transmission_case TRANSMISSION_CASES[] = {
    {"Alphabet", nullptr, MSG("abcdefghijklmnopqrstuvwxyz"), "", "", "yes", 4000},
    {"AlphabetAndMore", nullptr, MSG("abcdefghijklmnopqrstuvwxyz0123"), "", "", "yes", 4000},
    {"FirstLetterWrong", nullptr, MSG("Xbcdefghijklmnopqrstuvwxyz"), "data error at 0 a - X",
     "data error at 0 a - X\n", "load of old useless rubbish", 4000},
    {"LastLetterWrong", nullptr, MSG("abcdefghijklmnopqrstuvwxyZ"), "data error at 25 z - Z",
     "data error at 25 z - Z\n", "load of old useless rubbish", 4000},
    {"OnlyTheFirstDifferenceIsShown", nullptr, MSG("abcdefgHIjklmnopqrstuvwxyz"), "data error at 7 h - H",
     "data error at 7 h - H\n", "load of old useless rubbish", 4000},
    {"PercentSignIsShownAsItself", nullptr, MSG("abc%efghijklmnopqrstuvwxyz"), "data error at 3 d - %",
     "data error at 3 d - %\n", "load of old useless rubbish", 4000},
    {"HighByteWrittenRaw", nullptr, MSG("abcde\xE9ghijklmnopqrstuvwxyz"), "data error at 5 f - ?",
     "data error at 5 f - \xE9\n", "load of old useless rubbish", 4000},
    {"ShortAfterStartUp", nullptr, MSG("abcdefghijklmnopqrst"), "data error at 20 u -",
     std::string("data error at 20 u - ") + '\0' + "\n", "load of old useless rubbish", 4000},
    {"ShortAfterAFullAlphabet", "abcdefghijklmnopqrstuvwxyz", MSG("abcdefghijklmnopqrst"), "data error at 20 u -",
     std::string("data error at 20 u - ") + '\0' + "\n", "load of old useless rubbish", 4000},
    {"EmptyAfterAFullAlphabet", "abcdefghijklmnopqrstuvwxyz", MSG(""), "data error at 0 a -",
     std::string("data error at 0 a - ") + '\0' + "\n", "load of old useless rubbish", 4000},
    {"NothingCollected", nullptr, nullptr, 0, "get message timed out", "get message timed out\n", "load of rubbish",
     6000},
};

#undef MSG

class TransmissionService : public MasterWorld, public ::testing::WithParamInterface<transmission_case> {};

TEST_P(TransmissionService, ComparesWithTheAlphabetAndAnswers) {
    const auto& c = GetParam();
    start_up();
    // The earlier message must succeed, or the case would not test a buffer that has held a full
    // alphabet; ASSERT therefore stops here. Its "yes" is then removed so that the final
    // comparison sees one answer only.
    if (c.earlier != nullptr) {
        slave_sends(c.earlier);
        serve_transmission_test();
        ASSERT_EQ(peer.texts_sent, std::vector<std::string>{"yes"});
        peer.texts_sent.clear();
    }
    if (c.message != nullptr)
        slave_sends(std::string(c.message, c.length));

    // The delay counter runs on from start-up and the earlier message, so the wait is measured as
    // a difference.
    std::uint64_t delays_before = machine.delay_steps();
    std::uint64_t delays_at_answer = 0;
    // Read at the moment the answer goes out; delays after it do not count.
    peer.on_text = [&](const std::string&) { delays_at_answer = machine.delay_steps() - delays_before; };
    // Drops what start-up and the earlier run wrote, so that raw20 can only be found in the output
    // of this run.
    console.clear_bytes();
    serve_transmission_test();

    EXPECT_EQ(peer.texts_sent, std::vector<std::string>{c.answer}) << "answer on the link";
    EXPECT_EQ(delays_at_answer, c.delay) << "delay steps before the answer";
    EXPECT_EQ(screen().row_trimmed(20), c.row20) << "row 20";
    // The "yes" cases have nothing to look for here, as an empty text would be found in any
    // output.
    if (!c.raw20.empty()) {
        const std::string& bytes = console.bytes();
        EXPECT_NE(bytes.find(c.raw20), std::string::npos)
            << "bytes written: " << hex_bytes(bytes) << "\nexpected among them: " << hex_bytes(c.raw20);
    }
    // Success returns the highlight to the idle label alone, while both kinds of failure leave row
    // 14 highlighted as well.
    EXPECT_TRUE(reverse_is(screen(), c.answer == "yes" ? highlighted({10}) : highlighted({10, 14})));
}

INSTANTIATE_TEST_SUITE_P(Messages, TransmissionService, ::testing::ValuesIn(TRANSMISSION_CASES), row_name{});

TEST_F(MasterWorld, YesGoesOutBeforeTheLabelIsRestored) {
    start_up();
    slave_sends(ALPHABET);
    bool highlighted_at_answer = false;
    // Looks at one cell of row 14 while the answer is being sent; the same cell is read again
    // after the service to show that the label is restored later.
    peer.on_text = [&](const std::string&) { highlighted_at_answer = screen().reverse_at(14, 30); };
    serve_transmission_test();
    EXPECT_TRUE(highlighted_at_answer) << "TRANSMISSION TEST still highlighted when \"yes\" is sent";
    EXPECT_FALSE(screen().reverse_at(14, 30));
}

// Bytes beyond the message keep what they held only past the 26 compared:
// the service clears socket 1's buffer before each receive.
TEST_F(MasterWorld, Socket1IsOpenedAndItsBufferClearedBeforeEachReceive) {
    start_up();
    // Stale non-zero bytes make the clearing visible; a buffer that was already zero would prove
    // nothing.
    std::memset(rx_buffer[1], 'q', sizeof rx_buffer[1]);
    // A mark in the first byte after socket 1's buffer, which a clear that ran too far would wipe
    // out.
    rx_buffer[2][0] = 'k';
    slave_sends("abc");
    serve_transmission_test();
    EXPECT_EQ(card.opened, std::vector<int>{1});
    // Four bytes are compared for a message of three, so the NUL after "abc" must come from the
    // clearing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rx_buffer[1]), 4), std::string("abc") + '\0');
    // Byte 255 lies far beyond the message, so the clear must reach well past the 26 letters.
    EXPECT_EQ(rx_buffer[1][255], 0x00);
    EXPECT_EQ(rx_buffer[2][0], 'k') << "the next buffer is left alone";
}

} // namespace
