// Cards on the network medium: polls and their answers, messages with
// acknowledgement and retries, delivery into the receive sockets, and the
// interrupt line's pulse, each at its timing edge; a station placed as its
// faults say; and the medium's far side, the rest of the network beyond this
// process, in both directions.
#include <gtest/gtest.h>

#include "tests/sim/card_harness.h"

using namespace sim;

using namespace card_test;

namespace {

// 0x2A is 42 in decimal, the form in which it appears in the texts the far side tests compare.
constexpr std::uint8_t SLAVE = 0x2A;
constexpr std::uint8_t MASTER = 0x01;
constexpr std::uint8_t BARE_A = 7; // bare cards a station brings along
constexpr std::uint8_t BARE_B = 9;

class NetworkPair : public ::testing::Test {
protected:
    bench b;
    // The slave is added before the master because members initialise in declaration order, and
    // the references below rely on that: cards[0] is the slave and cards[1] the master. Swapping
    // the two hosts would silently swap the cards.
    host slave = b.add(bench::at_address(SLAVE));
    host master = b.add(bench::at_address(MASTER));
    card& slave_card = *b.cards[0];
    card& master_card = *b.cards[1];

    // Rings a command block at 0x040 (reply 0x250) and returns the instant
    // the firmware starts on it: the third doorbell byte plus its processing time.
    vtime start_command(host& h, const std::vector<std::uint8_t>& block) {
        // 0xFF is put in the reply byte first so that "not answered yet" can be told from the
        // statuses the tests expect, such as 0xC0, 0x01 and 0x00.
        h.poke(0x250, {0xFF});
        h.poke(0x040, block);
        EXPECT_TRUE(h.ring(0x040));
        // The clock is read after the ring, so the time taken to write the doorbell is already
        // included and the result is the base for the edge calculations.
        return b.clock.now() + timing::FIRMWARE_COMMAND;
    }
    // The clock runs forward, so a test has to ask for its instants in ascending order, usually
    // one nanosecond before an edge and then the edge itself.
    std::uint8_t reply_at(host& h, vtime t) {
        b.clock.run_until(t);
        return h.byte_at(0x250);
    }
};

TEST_F(NetworkPair, PollOfAStationThatAnswersIsPresentOneRoundTripLater) {
    // Bytes two and three of the block are the reply address, high byte first (0x02, 0x50 for
    // 0x250), and the last byte is the station to poll.
    const vtime start = start_command(slave, {0x02, 0x00, 0x02, 0x50, MASTER});
    // The poll takes one frame latency to get there, the far card one turnaround to react, and the
    // answer one more latency to come back.
    const vtime answered = start + 2 * timing::NET_FRAME_LATENCY + timing::FIRMWARE_FRAME_TURNAROUND;
    EXPECT_EQ(reply_at(slave, answered - 1), 0xFF) << "poll answered before the round trip was over";
    EXPECT_EQ(reply_at(slave, answered), 0xC0) << "poll of a present station";
}

TEST_F(NetworkPair, PollOfAnAddressNobodyHoldsEndsAtTheTimeout) {
    // No card holds address 0x05, so nothing ends the poll early. The time-out counts from the
    // instant the firmware starts the command, not from the doorbell.
    const vtime start = start_command(slave, {0x02, 0x00, 0x02, 0x50, 0x05});
    EXPECT_EQ(reply_at(slave, start + timing::NET_POLL_TIMEOUT - 1), 0xFF);
    EXPECT_EQ(reply_at(slave, start + timing::NET_POLL_TIMEOUT), 0x01);
}

TEST_F(NetworkPair, PollOfOwnAddressNeverReachesTheNetwork) {
    // The host sees the same 0x01 as for an absent station, so the reply alone proves nothing. The
    // medium's frame count is what shows that no poll was sent.
    EXPECT_EQ(slave.poll(SLAVE), 0x01);
    EXPECT_EQ(b.medium.frames(), 0u) << "the card polled itself onto the network";
}

TEST_F(NetworkPair, ExactlyTheOtherStationAnswersAScanOfEveryAddress) {
    std::string present;
    // The scan covers 0 to 63 and so includes the slave's own address 42, which must not be
    // reported as present.
    for (int a = 0; a < 64; ++a)
        if (slave.poll(static_cast<std::uint8_t>(a)) == 0xC0)
            present += std::to_string(a) + " ";
    EXPECT_EQ(present, "1 ");
}

// The steps build on each other: switching the card on again must bring it back without a new
// attach, which shows that power and attachment are separate conditions. Detaching comes last
// because nothing attaches the card again.
TEST_F(NetworkPair, StationSwitchedOffOrAbsentAnswersNothing) {
    master_card.set_power(false);
    EXPECT_EQ(slave.poll(MASTER), 0x01) << "a card switched off answered";
    master_card.set_power(true);
    EXPECT_EQ(slave.poll(MASTER), 0xC0);
    b.medium.detach(master_card);
    EXPECT_EQ(slave.poll(MASTER), 0x01) << "a card off the network answered";
}

TEST_F(NetworkPair, StationAddressMovesWithTheSwitches) {
    // The card stays attached while its switches change, so the medium has to go by the current
    // address and not by one remembered from the time of attaching.
    master_card.set_switches(0x10);
    EXPECT_EQ(slave.poll(MASTER), 0x01);
    EXPECT_EQ(slave.poll(0x10), 0xC0);
}

TEST_F(NetworkPair, ExtraBareStationAnswersPolls) {
    ASSERT_NE(b.medium.add_bare_station(b.clock, b.trace, 7), nullptr);
    EXPECT_EQ(slave.poll(7), 0xC0);
}

// Delivery into each receive socket: header (status, source, count) and data.
struct socket_case {
    // Names the case in the generated test's name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    int socket;
    // The text sent, whose length also gives the count expected in the header.
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const socket_case& c, std::ostream* os) { *os << c.name; }

class SocketDelivery : public NetworkPair, public ::testing::WithParamInterface<socket_case> {};

TEST_P(SocketDelivery, MessageArrivesWithItsHeader) {
    const socket_case& c = GetParam();
    const socket_row& row = SOCKETS[c.socket];
    // The marker goes into all four reply bytes, the tested socket's included, so this must come
    // before the socket is opened: afterwards it would overwrite the 0xFE that opening leaves
    // there.
    for (int other = 1; other <= 4; ++other)
        slave.poke(SOCKETS[other].reply, {0xEE});
    ASSERT_EQ(slave.open_socket(c.socket), 0xFE);
    const std::string text = c.text;
    EXPECT_EQ(master.transmit(SLAVE, c.socket, text, 0x00), 0x00) << "transmission status";
    // The header is status, source station, then the count with its high byte first. "Hello there
    // chan one !" has 22 characters, so its count bytes are 0x00 0x16. The source is 0x00 because
    // that is what the transmit call above passes.
    const std::vector<std::uint8_t> expected = {0x00, 0x00, static_cast<std::uint8_t>(text.size() >> 8),
                                                static_cast<std::uint8_t>(text.size() & 0xFF)};
    EXPECT_EQ(hex_bytes(slave.peek(row.reply, 4)), hex_bytes(expected)) << "header at " << hex4(row.reply);
    EXPECT_EQ(slave.message(c.socket), text) << "data at " << hex4(row.data);
    for (int other = 1; other <= 4; ++other) {
        if (other != c.socket) {
            EXPECT_EQ(slave.byte_at(SOCKETS[other].reply), 0xEE) << "socket " << other << " was written";
        }
    }
}

// The empty message makes sure that a delivery with no data still writes a full header, with a
// count of zero.
INSTANTIATE_TEST_SUITE_P(Sockets, SocketDelivery,
                         ::testing::Values(socket_case{"socket_1", 1, "Hello there chan one !"},
                                           socket_case{"socket_2", 2, "Hello there chan two !"},
                                           socket_case{"socket_3", 3, "Hello there chan three !"},
                                           socket_case{"socket_4", 4, "Hello there chan four !"},
                                           socket_case{"empty_message", 2, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(NetworkPair, SourceStationIsTheSendersHeaderByte) {
    ASSERT_EQ(master.open_socket(1), 0xFE);
    // The header byte 0x3F differs on purpose from the slave's address 0x2A. If the receiver
    // stored the address of the sending card instead, the two could not be confused here.
    EXPECT_EQ(slave.transmit(MASTER, 1, "abc", 0x3F), 0x00);
    EXPECT_EQ(master.byte_at(0x051), 0x3F) << "source station";
}

TEST_F(NetworkPair, MessageLargerThanTheSocketIsCutToItsSize) {
    ASSERT_EQ(slave.open_socket(1), 0xFE); // 304 bytes
    slave.poke(0x3FF + 1, {0x99});         // the byte just past socket 1's area
    // The sender still gets status 0x00, so it does not learn that 96 of its 400 bytes were
    // dropped. The stored count is the cut one: 304 is 0x130, hence 0x01 0x30.
    EXPECT_EQ(master.transmit(SLAVE, 1, std::string(400, 'x')), 0x00);
    EXPECT_EQ(hex_bytes(slave.peek(0x050, 4)), "0x00 0x00 0x01 0x30") << "count stored";
    EXPECT_EQ(slave.byte_at(0x400), 0x99) << "delivery wrote past the socket's data area";
}

// Sends the message by hand, not through the transmit helper, because the test needs the exact
// instant at which the command starts.
TEST_F(NetworkPair, DeliveryAndAckTiming) {
    ASSERT_EQ(slave.open_socket(1), 0xFE);
    master.poke(0xC00, {'h', 'i'});
    master.poke(0x250, {0xFF, 0x00, 0x00, 0x02});
    // After the reply address come 0x80 for the socket, the data address 0x0C00 in bytes six and
    // seven, the length 2 in bytes eight and nine, and the destination station last.
    const vtime start = start_command(master, {0x40, 0x00, 0x02, 0x50, 0x80, 0x00, 0x0C, 0x00, 0x00, 0x02, 0x00, SLAVE});
    // A frame has arrived when its last byte has, so the two data bytes add two byte times to the
    // latency.
    const vtime arrival = start + timing::NET_FRAME_LATENCY + 2 * timing::NET_BYTE_TIME;
    const vtime delivered = arrival + timing::FIRMWARE_FRAME_TURNAROUND;
    b.clock.run_until(delivered - 1);
    // 0xFE is the state left by opening the socket. It must still be there one nanosecond before
    // delivery, and the status byte 0x00 replaces it at the edge.
    EXPECT_EQ(slave.byte_at(0x050), 0xFE) << "delivered before the firmware's turnaround";
    b.clock.run_until(delivered);
    EXPECT_EQ(slave.byte_at(0x050), 0x00) << "not delivered at the turnaround";
    // The ack leaves at the instant of delivery and carries no data, so it needs just one frame
    // latency to reach the master.
    EXPECT_EQ(reply_at(master, delivered + timing::NET_FRAME_LATENCY - 1), 0xFF) << "status before the ack arrived";
    EXPECT_EQ(reply_at(master, delivered + timing::NET_FRAME_LATENCY), 0x00) << "status once the ack arrived";
}

// The far card refuses each attempt with a nak, but a nak does not end the attempt early. The
// sender gives up after the full number of attempts, each lasting its frame time plus the whole
// ack time-out.
TEST_F(NetworkPair, ClosedFarSocketExhaustsTheRetries) {
    master.poke(0xC00, {'a'});
    master.poke(0x250, {0xFF, 0x00, 0x00, 0x01});
    const vtime start = start_command(master, {0x40, 0x00, 0x02, 0x50, 0x80, 0x00, 0x0C, 0x00, 0x00, 0x01, 0x00, SLAVE});
    const vtime attempt = timing::NET_FRAME_LATENCY + timing::NET_BYTE_TIME + timing::NET_ACK_TIMEOUT;
    const vtime gave_up = start + timing::NET_TRANSMIT_ATTEMPTS * attempt;
    EXPECT_EQ(reply_at(master, gave_up - 1), 0xFF);
    const std::uint8_t status = reply_at(master, gave_up);
    // A failed transmission has the high bit set and the number of attempts in the low bits. With
    // three attempts the status is 0x83.
    EXPECT_EQ(status, 0x80 | timing::NET_TRANSMIT_ATTEMPTS) << "got " << hex2(status);
    EXPECT_GE(status, 0x80);
    EXPECT_EQ(master_card.network_part().state().nak_seen, true) << "the far card did not refuse the message";
    EXPECT_EQ(slave_card.network_part().state().deliveries, 0u);
}

TEST_F(NetworkPair, SocketHoldingAMessageRefusesTheNextUntilOpenedAgain) {
    ASSERT_EQ(slave.open_socket(1), 0xFE);
    ASSERT_EQ(master.transmit(SLAVE, 1, "first"), 0x00);
    // The second text is refused because delivering it would overwrite a message the host may not
    // have read yet. Opening the socket again is the host's sign that it is done with the old one.
    EXPECT_GE(master.transmit(SLAVE, 1, "second"), 0x80);
    EXPECT_EQ(slave.message(1), "first");
    ASSERT_EQ(slave.open_socket(1), 0xFE);
    EXPECT_EQ(master.transmit(SLAVE, 1, "second"), 0x00);
    EXPECT_EQ(slave.message(1), "second");
}

TEST_F(NetworkPair, TransmissionToAnAbsentStationExhaustsTheRetries) {
    // Nobody replies here, not even with a nak, and the status is the same as for a closed socket.
    // The host cannot tell the two apart from this byte.
    EXPECT_EQ(slave.transmit(0x30, 1, "anyone?"), 0x80 | timing::NET_TRANSMIT_ATTEMPTS);
}

TEST_F(NetworkPair, InterruptLinePulsesOncePerDelivery) {
    std::vector<std::pair<vtime, bool>> edges;
    // The callback is connected before the sockets are opened, so no edge can be missed, and it
    // notes the time of each so that the pulse width can be measured.
    slave_card.irq().connect([&](bool high) { edges.emplace_back(b.clock.now(), high); });
    ASSERT_EQ(slave.open_socket(1), 0xFE);
    ASSERT_EQ(slave.open_socket(2), 0xFE);
    ASSERT_EQ(master.transmit(SLAVE, 1, "one"), 0x00);
    ASSERT_EQ(master.transmit(SLAVE, 2, "two"), 0x00);
    // The pulse stays high for one turnaround after delivery, and the transmit call may return
    // before the second one has fallen. Advancing by the pulse width lets the last fall happen
    // before the edges are counted.
    b.clock.advance(timing::FIRMWARE_FRAME_TURNAROUND);
    ASSERT_EQ(edges.size(), 4u) << "two messages must give two rises and two falls";
    EXPECT_TRUE(edges[0].second);
    EXPECT_FALSE(edges[1].second);
    EXPECT_EQ(edges[1].first - edges[0].first, timing::FIRMWARE_FRAME_TURNAROUND) << "pulse width";
    EXPECT_TRUE(edges[2].second);
    EXPECT_FALSE(edges[3].second);
    // Asks the card to check its own state once both pulses are over.
    EXPECT_TRUE(slave_card.consistent());
}

TEST_F(NetworkPair, ExchangeOfTheKitBothWays) {
    // The transmission check: the slave's alphabet into the master's socket 1.
    ASSERT_EQ(slave.poll(MASTER), 0xC0);
    ASSERT_EQ(master.open_socket(1), 0xFE);
    // Accepts any status below 0x80, since the high bit is what marks a failure, while the
    // transmissions further down insist on 0x00.
    EXPECT_LT(slave.transmit(MASTER, 1, "abcdefghijklmnopqrstuvwxyz", SLAVE), 0x80);
    EXPECT_EQ(master.message(1), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(master.byte_at(0x051), SLAVE);
    // The reception check: the master's four texts into the slave's sockets.
    const char* texts[] = {"", "Hello there chan one !", "Hello there chan two !", "Hello there chan three !",
                           "Hello there chan four !"};
    // All four sockets are open before the first text is sent, so each message has to find its own
    // socket among several that are waiting. The empty string at index 0 lets n serve as both
    // socket number and index.
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(slave.open_socket(n), 0xFE);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(master.transmit(SLAVE, n, texts[n]), 0x00) << "socket " << n;
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(slave.message(n), texts[n]) << "socket " << n;
}

// ---- the far side -------------------------------------------------------

// The rest of the network as the medium's far side sees it: every frame a
// card here sent, with the instant it left and the arrival it was given.
struct far_log final : far_network {
    struct entry {
        net_frame frame;
        vtime sent;
        vtime arrival;
    };
    // Held by reference to stamp each frame with the instant it left, so the scheduler must
    // outlive the log.
    scheduler& clock;
    std::vector<entry> frames;

    explicit far_log(scheduler& s) : clock(s) {}
    // Keeps a copy of the frame and sends nothing back. That is why polls and messages to a
    // station beyond always end in a time-out here, unless a test injects frames itself.
    void send(const net_frame& frame, vtime arrival) override { frames.push_back({frame, clock.now(), arrival}); }

    // The frames, one a line: "poll 42 -> 7, 3 bytes, whole 100000 ns after leaving".
    std::string text() const {
        // Indexed by the numeric value of net_frame::kind, so the words must stay in the order of
        // its values. Slot 0 and values past the end print as "?".
        static const char* const kinds[] = {"?", "poll", "poll answer", "message", "ack", "nak"};
        std::string out;
        for (const entry& e : frames) {
            const auto k = static_cast<unsigned>(e.frame.type);
            out += std::string(k < 6 ? kinds[k] : "?") + " " + std::to_string(e.frame.from) + " -> " +
                   std::to_string(e.frame.to) + ", " + std::to_string(e.frame.count) + " bytes, whole " +
                   std::to_string(e.arrival - e.sent) + " ns after leaving\n";
        }
        return out;
    }
};

net_frame poll_frame(std::uint8_t from, std::uint8_t to) {
    net_frame f{};
    f.type = net_frame::kind::poll;
    // A poll has no separate header source, so both source fields get the same address.
    f.from = f.source_field = from;
    f.to = to;
    return f;
}

// This station's card at SLAVE with bare cards at 7 and 9, on a medium whose
// far side holds MASTER.
class FarSide : public ::testing::Test {
protected:
    // The clock comes first because the tracer, the log, the card and the host are all built with
    // it. Reordering these members would hand out references to objects not yet constructed.
    scheduler clock;
    tracer trace{&clock};
    far_log far{clock};
    card station{clock, trace, bench::at_address(SLAVE)};
    network_medium medium{&far}; // goes before the card it holds
    host slave{clock, station};

    // ASSERT_TRUE returns from the function it stands in, so it needs a void function. A failure
    // is recorded, but the calling test goes on.
    void place(const medium_faults& faults) { ASSERT_TRUE(medium.place(station, clock, trace, faults)); }
    static medium_faults with_bare_cards() {
        medium_faults f;
        f.extra_stations = {BARE_A, BARE_B};
        return f;
    }
    // Polls from MASTER for each address, one at a time as they would come
    // from beyond; the addresses whose answer went out to the far side.
    std::string answering(std::initializer_list<std::uint8_t> addresses) {
        // Clearing the log before each poll ties an answer to the address just asked. The poll
        // counts as fully arrived at once, so a card here answers exactly one turnaround later,
        // and advancing by that much is enough to see it sent. An address nobody holds adds
        // nothing to the result.
        std::string out;
        for (std::uint8_t a : addresses) {
            far.frames.clear();
            medium.arrive(poll_frame(MASTER, a));
            clock.advance(timing::FIRMWARE_FRAME_TURNAROUND);
            for (const auto& e : far.frames)
                if (e.frame.type == net_frame::kind::poll_answer && e.frame.to == MASTER)
                    out += std::to_string(e.frame.from) + " ";
        }
        return out;
    }
};

TEST_F(FarSide, FrameFromBeyondReachesEveryCardHereBareOnesIncluded) {
    place(with_bare_cards());
    // The numbers come back in the order polled. 0x30 is 48, which no card here holds, so the list
    // ends after 9.
    EXPECT_EQ(answering({SLAVE, BARE_A, BARE_B, 0x30}), "42 7 9 ")
        << "each card here answers the poll for its own address, nobody the one for 48";
}

TEST_F(FarSide, FrameOfACardHereGoesToTheOtherCardsHereAndBeyond) {
    place(with_bare_cards());
    EXPECT_EQ(slave.poll(BARE_A), 0xC0) << "the bare card here did not hear the poll, or its answer did not come back";
    // Both frames pass between two cards on this side, yet the far side gets them too. With no
    // data bytes the arrival is the bare frame latency, 100000 ns, after leaving.
    EXPECT_EQ(far.text(), "poll 42 -> 7, 0 bytes, whole 100000 ns after leaving\n"
                          "poll answer 7 -> 42, 0 bytes, whole 100000 ns after leaving\n");
    EXPECT_EQ(medium.frames(), 2u);
}

// A message to a station beyond: every attempt leaves for the far side, whole
// frame_time(count) after it left.
struct far_message_case {
    const char* name;
    // The message length in bytes. It is narrowed to 16 bits for frame_time, so it has to fit
    // there.
    std::size_t count;
};

void PrintTo(const far_message_case& c, std::ostream* os) { *os << c.name; }

class FarSideMessage : public FarSide, public ::testing::WithParamInterface<far_message_case> {};

TEST_P(FarSideMessage, LeavesWithTheArrivalFrameTimeGives) {
    const far_message_case& c = GetParam();
    // Default faults: the station is present and brings no bare cards, so nobody on this side can
    // take the message or add frames to the log.
    place({});
    EXPECT_GE(slave.transmit(MASTER, 1, std::string(c.count, 'm'), SLAVE), 0x80) << "nobody beyond acked";
    // The retries go out as whole frames, not just the first attempt, so with three attempts the
    // far side sees three. The count is checked first because an empty log would let the loop
    // below pass without checking anything.
    ASSERT_EQ(far.frames.size(), static_cast<std::size_t>(timing::NET_TRANSMIT_ATTEMPTS)) << far.text();
    for (const auto& e : far.frames) {
        EXPECT_EQ(e.frame.type, net_frame::kind::message);
        EXPECT_EQ(e.frame.to, MASTER);
        EXPECT_EQ(e.frame.count, c.count);
        // Compared with each frame's own departure, since the attempts leave at different times
        // but all need the same frame time.
        EXPECT_EQ(e.arrival, e.sent + timing::frame_time(static_cast<std::uint16_t>(c.count)))
            << "a message of " << c.count << " bytes left at " << e.sent << " ns";
    }
}

// The sizes run from a frame without data, where frame_time is the latency alone, up to 0x400,
// which is 1024 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, FarSideMessage,
                         ::testing::Values(far_message_case{"empty", 0}, far_message_case{"one_byte", 1},
                                           far_message_case{"alphabet", 26},
                                           far_message_case{"whole_socket_0", 0x400}),
                         [](const auto& row) { return std::string(row.param.name); });

// Where a station's faults put it: present or absent, with or without the
// bare cards it brings. An absent station brings none.
struct placing_case {
    const char* name;
    bool absent;
    std::vector<std::uint8_t> bare;
    bool on;
    // Cards attached on this side: the station and its bare cards, so two bare cards make three,
    // and an absent station makes zero.
    std::size_t stations;
    const char* answering; // of SLAVE, 7 and 9, to polls from beyond
};

void PrintTo(const placing_case& c, std::ostream* os) { *os << c.name; }

class Placing : public FarSide, public ::testing::WithParamInterface<placing_case> {};

TEST_P(Placing, StationIsOnTheNetworkAsItsFaultsSay) {
    const placing_case& c = GetParam();
    medium_faults faults;
    faults.absent = c.absent;
    faults.extra_stations = c.bare;
    place(faults);
    // Attachment, card count and answers are checked separately, because bare cards left behind by
    // an absent station would show in the last two but not in the first.
    EXPECT_EQ(medium.attached(station), c.on);
    EXPECT_EQ(medium.stations(), c.stations) << "cards on the network here";
    EXPECT_EQ(answering({SLAVE, BARE_A, BARE_B}), c.answering);
    // The helper leaves the answer to its last poll in the log. It is cleared so that the frame
    // count below covers just the station's own poll.
    far.frames.clear();
    EXPECT_EQ(slave.poll(MASTER), 0x01) << "nobody beyond answers in this test";
    // The host gets 0x01 whether or not the station is attached, so the far side's log is what
    // tells the two apart: one poll leaves when it is on the network and none when it is absent.
    EXPECT_EQ(far.frames.size(), c.on ? 1u : 0u) << "the station's own poll, beyond: " << far.text();
}

// The last case lists bare cards for an absent station and expects none of them to be attached or
// to answer.
INSTANTIATE_TEST_SUITE_P(
    Faults, Placing,
    ::testing::Values(placing_case{"present", false, {}, true, 1, "42 "},
                      placing_case{"present_with_a_bare_card", false, {BARE_A}, true, 2, "42 7 "},
                      placing_case{"present_with_two_bare_cards", false, {BARE_A, BARE_B}, true, 3, "42 7 9 "},
                      placing_case{"absent", true, {}, false, 0, ""},
                      placing_case{"absent_with_bare_cards", true, {BARE_A, BARE_B}, false, 0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Two cards, each on a machine of its own: the clocks are stepped in turn,
// never more than the lookahead apart, as the bench keeps its stations.
TEST(NetworkOwnClocks, PollAndMessageAcrossTwoSchedulers) {
    scheduler a_clock(1), b_clock(2);
    tracer trace;
    card a(a_clock, trace, bench::at_address(3));
    card c(b_clock, trace, bench::at_address(4));
    network_medium medium;
    // Each card is attached with its own scheduler, so that frames crossing between them can be
    // timed on the receiver's clock.
    medium.attach(a, a_clock);
    medium.attach(c, b_clock);
    host ha{a_clock, a}, hc{b_clock, c};
    // Each host's waits step its own clock; the other follows in lookahead steps.
    auto follow = [&] {
        // Whole lookahead steps come first while the second clock is at least one step behind,
        // then the remainder is closed, so both clocks show the same instant on return.
        while (b_clock.now() + timing::STATION_LOOKAHEAD <= a_clock.now())
            b_clock.advance(timing::STATION_LOOKAHEAD);
        b_clock.run_until(a_clock.now());
    };
    ASSERT_EQ(hc.open_socket(1), 0xFE);
    // Opening the socket waited on the second clock alone. The first one catches up here so that
    // the poll starts with both machines at the same time.
    a_clock.run_until(b_clock.now());
    ha.poke(0x250, {0xFF});
    ha.poke(0x040, {0x02, 0x00, 0x02, 0x50, 0x04});
    ASSERT_TRUE(ha.ring(0x040));
    int reply = -1;
    // The loop is bounded so that a lost answer ends the test with -1 instead of hanging it. The
    // second clock follows after each pause, because the polled card answers on that clock and
    // would never react if it stood still.
    for (int i = 0; i < 1000 && reply < 0; ++i) {
        ha.pause();
        follow();
        const std::uint8_t v = ha.byte_at(0x250);
        if (v != 0xFF)
            reply = v;
    }
    EXPECT_EQ(reply, 0xC0);
}

} // namespace
