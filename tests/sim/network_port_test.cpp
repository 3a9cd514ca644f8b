// The card's network port on its own, with a firmware that writes down what
// the port reports: it deals in frames only, and tells the firmware the end
// of each poll and transmission and each message that arrives, at the
// instant it happens and in the order it happens.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/card/network_port.h"
#include "sim/timing.h"

using namespace sim;

namespace {

// These addresses appear as 5 and 9 in the expected lines: "5->9" is a frame this port sends to
// the far card.
constexpr std::uint8_t OWN = 5;
constexpr std::uint8_t FAR = 9;

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a kind is added. The final return covers a value outside the enumeration.
const char* kind_text(net_frame::kind k) {
    switch (k) {
    case net_frame::kind::poll: return "poll";
    case net_frame::kind::poll_answer: return "poll_answer";
    case net_frame::kind::message: return "message";
    case net_frame::kind::ack: return "ack";
    case net_frame::kind::nak: return "nak";
    }
    return "?";
}

std::string text_of(const net_frame& f) {
    // The length comes from the frame's count, not from a terminator, so leftover bytes behind the
    // payload never show up in a log line.
    return std::string(reinterpret_cast<const char*>(f.data.data()), f.count);
}

// What the port sent and what it reported, in order, each with its instant.
struct port_log {
    // The log reads the time itself, so the wire and the firmware need no clock, and their lines
    // share one order. That order is what the tests compare.
    const scheduler& clock;
    std::vector<std::string> lines;

    void add(const std::string& what) {
        char at[32];
        // Integer division drops any part of a microsecond, so the tests see instants no finer
        // than that. The cast matches the %llu format.
        std::snprintf(at, sizeof at, "%lluus ", static_cast<unsigned long long>(clock.now() / VT_US));
        lines.push_back(at + what);
    }
};

class logging_wire final : public net_wire {
public:
    explicit logging_wire(port_log& l) : log(l) {}
    void send(const net_frame& f) override {
        char line[96];
        std::snprintf(line, sizeof line, "sent %s %u->%u seq %u", kind_text(f.type), f.from, f.to, f.sequence);
        // Just messages show their payload. The inner parentheses make the quoted text a
        // std::string first; without them the expression would try to add two character pointers
        // and not compile.
        log.add(f.type == net_frame::kind::message ? line + (" '" + text_of(f) + "'") : std::string(line));
    }

private:
    port_log& log;
};

// A firmware that gives the verdict it is told to give.
class logging_firmware final : public network_port_client {
public:
    explicit logging_firmware(port_log& l) : log(l) {}
    // Scripts that want another verdict must set it before the turnaround ends, since the port
    // asks at that moment and not when the frame arrives.
    message_verdict verdict = message_verdict::deliver;

    void poll_over(bool answered) override { log.add(answered ? "poll answered" : "poll not answered"); }
    void transmission_over(std::uint8_t attempts, bool acknowledged) override {
        log.add("transmission over after " + std::to_string(attempts) + (acknowledged ? ", acknowledged" : ", not acknowledged"));
    }
    // Logs the question as well as the answer's effects, so a test can see that the port asks
    // first, then acks or naks, and hands the message over last.
    message_verdict message_arrived(const net_frame& m) override {
        log.add("verdict asked for '" + text_of(m) + "' from " + std::to_string(m.from));
        return verdict;
    }
    void deliver(const net_frame& m) override { log.add("deliver '" + text_of(m) + "'"); }

private:
    port_log& log;
};

// Builds a frame as it would come off the network. The text must fit the frame's data array, since
// the copy below does not check the length, and the value-initialised frame leaves the remaining
// bytes zero.
net_frame frame(net_frame::kind kind, std::uint8_t from, std::uint8_t to, std::uint8_t sequence = 0,
                const std::string& text = "") {
    net_frame f{};
    f.type = kind;
    f.from = from;
    f.to = to;
    f.socket_id = 0x80;
    f.sequence = sequence;
    f.count = static_cast<std::uint16_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        f.data[i] = static_cast<std::uint8_t>(text[i]);
    return f;
}

struct port_bench {
    // The members are declared in the order they depend on each other: the panel needs its switch
    // faults, the wire and the firmware need the log, and the port needs nearly all of them. The
    // port therefore comes last and is destroyed first.
    scheduler clock;
    tracer trace{&clock};
    switch_faults no_stuck_switches;
    card_switches panel{OWN, no_stuck_switches};
    network_faults faults;
    port_log log{clock, {}};
    logging_wire wire{log};
    logging_firmware firmware{log};
    network_port port{clock, trace, panel, faults, 1, firmware};

    // The wire is connected before any script runs, because a poll or transmission may send its
    // first frame at instant 0.
    port_bench() { port.connect(&wire); }

    void arrive_at(vtime at, const net_frame& f) {
        // Runs whatever is due up to that instant and then hands the frame over, so a script must
        // give its arrivals in ascending time.
        clock.run_until(at);
        port.receive(f);
    }
    void transmit(const std::string& text) {
        // The scripts pass temporary strings that are gone long before the second attempt at 412
        // us. The repeated 'abc' in the expected lines therefore holds only if the port keeps its
        // own copy of the bytes.
        port.transmit(FAR, 0x80, OWN, reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint16_t>(text.size()));
    }
};

struct port_case {
    const char* name;
    // A script may run the clock forward itself, but not past 5 ms, where the common check looks
    // at the log.
    std::function<void(port_bench&)> script; // from instant 0; the bench then runs to 5 ms
    std::vector<std::string> expected;
};

void PrintTo(const port_case& c, std::ostream* os) { *os << c.name; }

class NetworkPort : public ::testing::TestWithParam<port_case> {};

TEST_P(NetworkPort, SendsAndReportsInOrder) {
    port_bench b;
    GetParam().script(b);
    // The longest case ends at 1236 us, so 5 ms leaves ample time for a stray late line to appear
    // and be caught.
    b.clock.run_until(5 * VT_MS);
    const auto& expected = GetParam().expected;
    const auto& got = b.log.lines;
    // Runs to the longer of the two lists and fills the shorter with "(nothing)", so missing and
    // surplus lines are each reported at their place.
    for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "(nothing)", i < expected.size() ? expected[i] : "(nothing)")
            << "line " << i;
    EXPECT_EQ(b.port.inconsistency(), nullptr);
    // Idle means that no time-out or turnaround is left pending, which the log alone could not
    // show.
    EXPECT_TRUE(b.port.idle()) << "something still armed at 5 ms";
}

// One attempt of a three-byte message: its frame time and the ack time-out.
constexpr vtime ATTEMPT = timing::frame_time(3) + timing::NET_ACK_TIMEOUT; // 412 us

// The polls of the port's own address and of 64, one past the highest address 63, put nothing on
// the wire, yet they end after the same 500 us as an unanswered poll. The firmware sees the same
// timing in each of these cases.
INSTANTIATE_TEST_SUITE_P(
    Frames, NetworkPort,
    ::testing::Values(
        port_case{"poll_answered",
                  [](port_bench& b) {
                      b.port.poll(FAR);
                      b.arrive_at(250 * VT_US, frame(net_frame::kind::poll_answer, FAR, OWN));
                  },
                  {"0us sent poll 5->9 seq 0", "250us poll answered"}},
        port_case{"poll_nobody_answers", [](port_bench& b) { b.port.poll(FAR); },
                  {"0us sent poll 5->9 seq 0", "500us poll not answered"}},
        port_case{"poll_answered_by_another_address_goes_on",
                  [](port_bench& b) {
                      b.port.poll(FAR);
                      // Address 8 answers while 9 was asked. The frame is ignored and does not
                      // restart the wait, so the poll still ends 500 us after it was sent.
                      b.arrive_at(250 * VT_US, frame(net_frame::kind::poll_answer, 8, OWN));
                  },
                  {"0us sent poll 5->9 seq 0", "500us poll not answered"}},
        port_case{"poll_of_own_address_is_never_sent", [](port_bench& b) { b.port.poll(OWN); },
                  {"500us poll not answered"}},
        port_case{"poll_beyond_the_network_is_never_sent", [](port_bench& b) { b.port.poll(64); },
                  {"500us poll not answered"}},
        port_case{"transmission_acknowledged_at_once",
                  [](port_bench& b) {
                      b.transmit("abc");
                      // 200 us is well inside the first attempt's 412 us, so the transmission ends
                      // on the ack and no second frame is sent.
                      b.arrive_at(200 * VT_US, frame(net_frame::kind::ack, FAR, OWN, 0));
                  },
                  {"0us sent message 5->9 seq 0 'abc'", "200us transmission over after 1, acknowledged"}},
        port_case{"transmission_acknowledged_at_the_second_attempt",
                  [](port_bench& b) {
                      b.transmit("abc");
                      // The second attempt starts at 412 us, so an ack 200 us into it arrives at
                      // 612 us. It carries sequence 0, because a retry keeps the sequence of the
                      // first attempt.
                      b.arrive_at(ATTEMPT + 200 * VT_US, frame(net_frame::kind::ack, FAR, OWN, 0));
                  },
                  {"0us sent message 5->9 seq 0 'abc'", "412us sent message 5->9 seq 0 'abc'",
                   "612us transmission over after 2, acknowledged"}},
        port_case{"transmission_never_acknowledged", [](port_bench& b) { b.transmit("abc"); },
                  {"0us sent message 5->9 seq 0 'abc'", "412us sent message 5->9 seq 0 'abc'",
                   "824us sent message 5->9 seq 0 'abc'", "1236us transmission over after 3, not acknowledged"}},
        port_case{"ack_of_another_sequence_is_not_ours",
                  [](port_bench& b) {
                      b.transmit("abc");
                      // The sender and address are right and just the sequence differs. The ack
                      // must not count, so all three attempts run out at 3 * 412 = 1236 us.
                      b.arrive_at(200 * VT_US, frame(net_frame::kind::ack, FAR, OWN, 1));
                  },
                  {"0us sent message 5->9 seq 0 'abc'", "412us sent message 5->9 seq 0 'abc'",
                   "824us sent message 5->9 seq 0 'abc'", "1236us transmission over after 3, not acknowledged"}},
        port_case{"nak_leaves_the_attempt_to_its_time_out",
                  [](port_bench& b) {
                      b.transmit("abc");
                      // The nak is noted in the state but does not trigger an early retry: the
                      // next frame leaves at 412 us, not at 200 us. A later ack still completes
                      // the transmission.
                      b.arrive_at(200 * VT_US, frame(net_frame::kind::nak, FAR, OWN, 0));
                      EXPECT_TRUE(b.port.state().nak_seen);
                      b.arrive_at(ATTEMPT + 200 * VT_US, frame(net_frame::kind::ack, FAR, OWN, 0));
                  },
                  {"0us sent message 5->9 seq 0 'abc'", "412us sent message 5->9 seq 0 'abc'",
                   "612us transmission over after 2, acknowledged"}},
        port_case{"each_transmission_takes_the_next_sequence",
                  [](port_bench& b) {
                      b.transmit("a");
                      b.arrive_at(200 * VT_US, frame(net_frame::kind::ack, FAR, OWN, 0));
                      // The second transmission starts once the first is over, at the same 200 us,
                      // and takes sequence 1. The ack at 400 us has to carry that number to count.
                      b.transmit("b");
                      b.arrive_at(400 * VT_US, frame(net_frame::kind::ack, FAR, OWN, 1));
                  },
                  {"0us sent message 5->9 seq 0 'a'", "200us transmission over after 1, acknowledged",
                   "200us sent message 5->9 seq 1 'b'", "400us transmission over after 1, acknowledged"}},
        port_case{"message_to_deliver_is_handed_over_after_its_ack",
                  [](port_bench& b) { b.arrive_at(100 * VT_US, frame(net_frame::kind::message, FAR, OWN, 7, "hi")); },
                  {"150us verdict asked for 'hi' from 9", "150us sent ack 5->9 seq 7", "150us deliver 'hi'"}},
        port_case{"message_acknowledged_and_not_delivered",
                  [](port_bench& b) {
                      // The sender gets a normal ack although the message is not handed over, so
                      // it will not try again. The expected lines have no deliver step.
                      b.firmware.verdict = message_verdict::acknowledge;
                      b.arrive_at(100 * VT_US, frame(net_frame::kind::message, FAR, OWN, 7, "hi"));
                  },
                  {"150us verdict asked for 'hi' from 9", "150us sent ack 5->9 seq 7"}},
        port_case{"message_refused",
                  [](port_bench& b) {
                      // A refusal is answered with a nak that repeats the message's own sequence,
                      // 7, so that the sender can match it to its attempt.
                      b.firmware.verdict = message_verdict::refuse;
                      b.arrive_at(100 * VT_US, frame(net_frame::kind::message, FAR, OWN, 7, "hi"));
                  },
                  {"150us verdict asked for 'hi' from 9", "150us sent nak 5->9 seq 7"}},
        port_case{"poll_is_answered_after_the_turnaround_without_the_firmware",
                  [](port_bench& b) { b.arrive_at(100 * VT_US, frame(net_frame::kind::poll, FAR, OWN)); },
                  {"150us sent poll_answer 5->9 seq 0"}},
        port_case{"arrivals_are_turned_around_in_their_order",
                  [](port_bench& b) {
                      // Two frames arrive together at 100 us and a third at 110 us, while the
                      // first two are still being turned around. Each has its own 50 us, so they
                      // finish at 150 and 160 us without waiting for one another, and the pair
                      // keeps its order of arrival. A message's verdict, ack and delivery are
                      // complete before the next frame is handled.
                      b.arrive_at(100 * VT_US, frame(net_frame::kind::message, FAR, OWN, 1, "one"));
                      b.port.receive(frame(net_frame::kind::poll, 8, OWN));
                      b.arrive_at(110 * VT_US, frame(net_frame::kind::message, 7, OWN, 1, "two"));
                  },
                  {"150us verdict asked for 'one' from 9", "150us sent ack 5->9 seq 1", "150us deliver 'one'",
                   "150us sent poll_answer 5->8 seq 0", "160us verdict asked for 'two' from 7",
                   "160us sent ack 5->7 seq 1", "160us deliver 'two'"}},
        port_case{"frames_for_another_address_are_not_taken",
                  [](port_bench& b) {
                      // Both frames are addressed to 6 while the port is 5. The empty expected
                      // list means that neither the firmware nor the wire may notice them.
                      b.arrive_at(100 * VT_US, frame(net_frame::kind::message, FAR, 6, 7, "hi"));
                      b.arrive_at(200 * VT_US, frame(net_frame::kind::poll, FAR, 6));
                  },
                  {}},
        port_case{"frames_from_its_own_address_are_not_taken",
                  [](port_bench& b) {
                      b.port.poll(FAR);
                      // This looks like an answer but comes from the port's own address, so it
                      // must not end the poll of 9. The poll that follows from the same address
                      // must not be answered either, which would show as a line at 250 us.
                      b.arrive_at(100 * VT_US, frame(net_frame::kind::poll_answer, OWN, OWN));
                      b.arrive_at(200 * VT_US, frame(net_frame::kind::poll, OWN, OWN));
                  },
                  {"0us sent poll 5->9 seq 0", "500us poll not answered"}}),
    [](const auto& row) { return std::string(row.param.name); });

// More arrivals at once than the port has slots: the first PORT_ARRIVALS are
// answered in their order, the rest dropped with an unmodelled record each.
TEST(NetworkPortArrivals, BeyondItsSlotsAreDroppedAndTraced) {
    port_bench b;
    std::vector<std::uint32_t> dropped_from;
    // Enabled before the burst, because the dropped frames are recorded at the moment they are
    // received. The record's address field holds the sender, which lets the test name exactly who
    // was turned away.
    b.trace.enable(trace_device::network, trace_category::unmodelled);
    b.trace.set_sink([&dropped_from](const trace_event& e) { dropped_from.push_back(e.address); });
    constexpr std::uint8_t FIRST = 20;
    b.clock.run_until(100 * VT_US);
    // Two frames more than there are slots, all at 100 us, so no slot can come free in between.
    // Each comes from a different address to make the answers distinguishable.
    for (std::uint8_t from = FIRST; from < FIRST + PORT_ARRIVALS + 2; ++from)
        b.port.receive(frame(net_frame::kind::poll, from, OWN));
    b.clock.run_until(VT_MS);
    std::vector<std::string> expected;
    // All accepted polls arrived together, so their answers share the instant 150 us and just the
    // order tells them apart.
    for (std::uint8_t from = FIRST; from < FIRST + PORT_ARRIVALS; ++from)
        expected.push_back("150us sent poll_answer 5->" + std::to_string(from) + " seq 0");
    EXPECT_EQ(b.log.lines, expected);
    const auto first_dropped = static_cast<std::uint32_t>(FIRST + PORT_ARRIVALS);
    // The two latest senders are the ones dropped, which shows that a full port turns away the
    // newcomer and does not push out a frame already waiting.
    EXPECT_EQ(dropped_from, (std::vector<std::uint32_t>{first_dropped, first_dropped + 1}));
    // A poll at 2000 us answered at 2050 us shows that the slots are released once their answers
    // have gone and that the overflow left no lasting effect.
    b.arrive_at(2 * VT_MS, frame(net_frame::kind::poll, FAR, OWN));
    b.clock.run_until(3 * VT_MS);
    EXPECT_EQ(b.log.lines.back(), "2050us sent poll_answer 5->9 seq 0") << "the slots are free again";
}

} // namespace
