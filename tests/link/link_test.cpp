// The coordination link through its two ports: controller set-up, sending,
// receiving into link_buffer, the bounded receive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "tests/support/access_text.h"
#include "tests/support/hex_text.h"
#include "tests/support/link_peer.h"
#include "tests/support/row_name.h"

namespace {

// Drives link_init, link_send, link_receive and link_receive_within on a scripted machine that
// logs the port accesses, with a peer playing the far end of the line. Sending is judged by the
// order of the logged accesses, receiving by the returned length, the bytes in link_buffer and the
// number of reads. Arriving text has to be queued on the peer before the receive is called.
// link_buffer is shared by the tests, so the fixture refills it before each one.
constexpr std::uint32_t DATA = 0x60;
// Serves both ways: a write sets the controller up or selects a register, a read returns the
// selected register.
constexpr std::uint32_t CONTROL = 0x62;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.attach(peer);
        machine.install();
        // 0xEE differs from the end byte, so a missing 0x00 cannot be hidden by a zero that was
        // there before.
        std::fill(std::begin(link_buffer), std::end(link_buffer), std::uint8_t{0xEE});
    }

    // The length is explicit because the stored text contains its 0x00, at which a C string would
    // stop.
    std::string buffer_bytes(std::size_t n) const {
        return std::string(reinterpret_cast<const char*>(link_buffer), n);
    }

    scripted_machine machine;
    link_peer peer;
};

TEST_F(LinkTest, InitWritesTheNineControlBytesAndNothingElse) {
    link_init();
    std::vector<hw_access> expected;
    for (std::uint8_t b : std::vector<std::uint8_t>{0x18, 0x04, 0x48, 0x05, 0xEA, 0x03, 0xC1, 0x01, 0x00})
        expected.push_back(out_of(CONTROL, b));
    // Comparing the whole log, not just the control port, makes an extra, missing or reordered
    // access fail.
    EXPECT_EQ(machine.log(), expected) << "expected the nine link_init bytes to 0x062, got:\n"
                                       << accesses_text(machine.log());
}

// Each character (and the closing 0x00) goes out only after RR1 says all
// sent, and the pointer is written before every read of RR1.
TEST_F(LinkTest, SendWaitsForAllSentAfterEveryCharacter) {
    // With one busy read per character, RR1 answers 0x00 and then 0x01, so a sender that did not
    // poll again would be caught. Each character costs five accesses: the data byte and two pairs
    // of pointer write and read.
    peer.busy_reads_per_character = 1;
    link_send("ab");
    std::vector<hw_access> expected;
    for (std::uint8_t ch : {std::uint8_t{'a'}, std::uint8_t{'b'}, std::uint8_t{0x00}}) {
        expected.push_back(out_of(DATA, ch));
        expected.push_back(out_of(CONTROL, 0x01));
        expected.push_back(in_of(CONTROL, 0x00));
        expected.push_back(out_of(CONTROL, 0x01));
        expected.push_back(in_of(CONTROL, 0x01));
    }
    EXPECT_EQ(machine.log(), expected) << "accesses of link_send(\"ab\"):\n" << accesses_text(machine.log());
    EXPECT_EQ(peer.texts_sent, std::vector<std::string>{"ab"});
}

TEST_F(LinkTest, SendOfAnEmptyTextSendsTheEndByteAlone) {
    link_send("");
    auto data = accesses_to(machine.log(), {DATA});
    ASSERT_EQ(data.size(), 1u) << accesses_text(machine.log());
    EXPECT_EQ(data[0], out_of(DATA, 0x00));
}

struct receive_case {
    const char* name;
    std::string text;      // what arrives, before its 0x00
    std::int16_t length;   // what link_receive returns
    std::string stored;    // link_buffer from index 0, the 0x00 included
};

void PrintTo(const receive_case& row, std::ostream* os) { *os << row.name; }

// Letters repeat after 26, so run_of(28) is A to Z followed by AB; a dropped or shifted character
// shows in the comparison.
std::string run_of(std::size_t n, char first = 'A') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
    return s;
}

std::string high_bytes(unsigned from, unsigned to) {
    std::string s;
    // The counter is wider than a byte: an unsigned char could never exceed 0xFF, and the loop up
    // to 0xFF would not end.
    for (unsigned v = from; v <= to; ++v)
        s.push_back(static_cast<char>(v));
    return s;
}

// At most 95 characters are kept, followed by 0x00 at index 95. Of 96 characters the last is read
// and dropped, and the result is still 95. The high bytes are split to fit that cap: 0x80 to 0xDE
// is exactly 95 characters, and 0xDF to 0xFF is the remaining 33.
const receive_case RECEIVE_CASES[] = {
    {"Empty", "", 0, std::string(1, '\0')},
    {"Attention", "XXX", 3, std::string("XXX") + '\0'},
    {"Exactly95", run_of(95), 95, run_of(95) + '\0'},
    {"Exactly96", run_of(96), 95, run_of(95) + '\0'},
    {"Overlong200", run_of(200), 95, run_of(95) + '\0'},
    {"HighBytes80ToDE", high_bytes(0x80, 0xDE), 95, high_bytes(0x80, 0xDE) + '\0'},
    {"HighBytesDFToFF", high_bytes(0xDF, 0xFF), 33, high_bytes(0xDF, 0xFF) + '\0'},
};

class LinkReceive : public LinkTest, public ::testing::WithParamInterface<receive_case> {};

TEST_P(LinkReceive, StoresTheTextAndReturnsItsLength) {
    const auto& c = GetParam();
    peer.feed(c.text);
    std::int16_t n = link_receive();
    EXPECT_EQ(n, c.length);
    std::string got = buffer_bytes(c.stored.size());
    EXPECT_EQ(got, c.stored) << "link_buffer from index 0:\n  expected "
                             << hex_bytes(c.stored) << "\n  got      "
                             << hex_bytes(got);
    // Every character of the text and its 0x00 were read off the line.
    EXPECT_EQ(machine.count(hw_access_kind::port_in, DATA), c.text.size() + 1);
    EXPECT_EQ(machine.count(hw_access_kind::port_out, CONTROL), 0u) << "the pointer stands at 0: no write needed";
}

INSTANTIATE_TEST_SUITE_P(Texts, LinkReceive, ::testing::ValuesIn(RECEIVE_CASES),
                         row_name{});

TEST_F(LinkTest, AShortTextAfterALongOneLeavesTheOldTailStanding) {
    // Both texts wait on the line together, so the first receive must stop at its own 0x00. The
    // second then overwrites indexes 0 to 3 only, and "456789" with its end byte remains from
    // index 4.
    peer.feed("0123456789");
    peer.feed("abc");
    ASSERT_EQ(link_receive(), 10);
    ASSERT_EQ(link_receive(), 3);
    EXPECT_EQ(buffer_bytes(11), std::string("abc") + '\0' + "456789" + '\0');
}

TEST_F(LinkTest, ReceiveWaitsWithoutLimitForTheEndOfText) {
    peer.feed_raw("11111"); // no 0x00 ever comes
    // The limit turns the endless wait into an exception after 100000 accesses, so the test can
    // finish.
    machine.set_access_limit(100000);
    EXPECT_THROW(link_receive(), hw_access_limit);
}

struct bounded_case {
    const char* name;
    std::string arriving;  // raw characters on the line, 0x00s included
    std::int32_t polls;
    std::int16_t result;
    std::size_t empty_rr0_reads; // reads of RR0 that found nothing
};

void PrintTo(const bounded_case& row, std::ostream* os) { *os << row.name; }

// The bound is spent on empty polls alone. "load of" brings seven characters and there are still
// 20 empty reads after them; in the last row a bound of 1 suffices for three waiting characters,
// the 0x00 included.
const bounded_case BOUNDED_CASES[] = {
    {"SilentLineGivesUpAfterTheBound", "", 50, -1, 50},
    {"AnswerWaitingIsTaken", std::string("yes") + '\0', 50, 3, 0},
    {"CutOffTextGivesUp", "load of", 20, -1, 20},
    {"BoundOfOneStillTakesAWaitingText", std::string("ok") + '\0', 1, 2, 0},
};

class LinkReceiveWithin : public LinkTest, public ::testing::WithParamInterface<bounded_case> {};

TEST_P(LinkReceiveWithin, GivesUpOnlyAfterTheBoundOfEmptyPolls) {
    const auto& c = GetParam();
    peer.feed_raw(c.arriving);
    EXPECT_EQ(link_receive_within(c.polls), c.result);
    std::size_t empty = 0;
    // Bit 0 of RR0 says that a character is waiting, so a control port read with it clear is an
    // empty poll.
    for (const auto& a : machine.log())
        if (a.kind == hw_access_kind::port_in && a.address == CONTROL && (a.value & 0x01) == 0)
            ++empty;
    EXPECT_EQ(empty, c.empty_rr0_reads) << "reads of RR0 with no character waiting";
}

INSTANTIATE_TEST_SUITE_P(Bounds, LinkReceiveWithin, ::testing::ValuesIn(BOUNDED_CASES),
                         row_name{});

} // namespace
