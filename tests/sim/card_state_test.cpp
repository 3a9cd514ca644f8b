// The card's whole state lives in its parts' state structs, timers included:
// a card saved at any moment and loaded into a fresh one goes on exactly as
// the saved one does, and a card switched off has no timer left armed.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/card_harness.h"

using namespace sim;

using namespace card_test;

namespace {

constexpr std::uint8_t HERE = 5;
constexpr std::uint8_t THERE = 9;

std::string at_now(const scheduler& clock) {
    char at[32];
    std::snprintf(at, sizeof at, "%lluus", static_cast<unsigned long long>(clock.now() / VT_US));
    return at;
}

// Frames the card sends, each with its instant and contents.
class logging_wire final : public net_wire {
public:
    logging_wire(const scheduler& c, std::vector<std::string>& l) : clock(c), log(l) {}
    void send(const net_frame& f) override {
        char line[96];
        std::snprintf(line, sizeof line, " frame %u %u->%u seq %u count %u", static_cast<unsigned>(f.type), f.from,
                      f.to, f.sequence, f.count);
        log.push_back(at_now(clock) + line);
    }

private:
    const scheduler& clock;
    std::vector<std::string>& log;
};

// The faults keep counts and draw by chance: both must go on from where they were.
card_config config() {
    card_config c = bench::at_address(HERE);
    c.seed = 7;
    frame_fault third_message_lost;
    third_message_lost.kind = frame_kind_filter::message;
    third_message_lost.index = 3;
    frame_fault poll_answers_lost_by_chance;
    poll_answers_lost_by_chance.kind = frame_kind_filter::poll_answer;
    poll_answers_lost_by_chance.probability_ppm = 500'000;
    c.faults.network.frames = {third_message_lost, poll_answers_lost_by_chance};
    return c;
}

// One card, a host in front of it, and what the card does in order: the
// frames it sends and the edges of its IRQ line.
struct station {
    scheduler clock;
    tracer trace{&clock};
    std::vector<std::string> log;
    logging_wire wire{clock, log};
    card dev{clock, trace, config()};
    host h{clock, dev};

    station() {
        dev.connect(&wire);
        dev.irq().connect([this](bool high) { log.push_back(at_now(clock) + (high ? " IRQ rises" : " IRQ falls")); });
    }

    // Writes a command block at 0x040 (reply area 0x250) and rings, without waiting for the reply.
    void start(const std::vector<std::uint8_t>& block) {
        h.poke(0x250, {0xFF, HERE});
        h.poke(0x040, block);
        ASSERT_TRUE(h.ring(0x040));
    }
    void arrive(const net_frame& f) { dev.net_receive(f); }
};

net_frame from_there(net_frame::kind kind, std::uint8_t sequence = 0, const std::string& text = "") {
    net_frame f{};
    f.type = kind;
    f.from = THERE;
    f.to = HERE;
    f.socket_id = 0x80;
    f.source_field = THERE;
    f.sequence = sequence;
    f.count = static_cast<std::uint16_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        f.data[i] = static_cast<std::uint8_t>(text[i]);
    return f;
}

const std::vector<std::uint8_t> IDENTITY = {0x01, 0x00, 0x02, 0x50};
const std::vector<std::uint8_t> POLL_THERE = {0x02, 0x00, 0x02, 0x50, THERE};
// Three bytes from 0xC00 to socket 0x80 of station THERE.
const std::vector<std::uint8_t> TRANSMIT_THERE = {0x40, 0x00, 0x02, 0x50, 0x80, 0x00, 0x0C, 0x00, 0x00, 0x03, 0x00, THERE};

// A moment to stop at, reached from power-on.
struct moment {
    const char* name;
    std::function<void(station&)> reach;
};

void PrintTo(const moment& m, std::ostream* os) { *os << m.name; }

const moment MOMENTS[] = {
    {"command_being_processed", [](station& s) { s.start(IDENTITY); }},
    {"poll_waiting_for_its_answer_after_answering_polls_by_chance",
     [](station& s) {
         for (int i = 0; i < 4; ++i) {
             s.arrive(from_there(net_frame::kind::poll));
             s.clock.advance(100 * VT_US);
         }
         s.start(POLL_THERE);
         s.clock.advance(timing::FIRMWARE_COMMAND + 10 * VT_US);
     }},
    {"transmission_between_attempts_with_a_delivery_and_a_poll_waiting",
     [](station& s) {
         ASSERT_EQ(s.h.open_socket(1), 0xFE);
         s.h.poke(0xC00, {'a', 'b', 'c'});
         s.start(TRANSMIT_THERE);
         s.clock.advance(timing::FIRMWARE_COMMAND + 50 * VT_US);
         s.arrive(from_there(net_frame::kind::message, 3, "hey"));
         s.clock.advance(timing::FIRMWARE_FRAME_TURNAROUND); // delivered: the IRQ pulse is held
         // Its turnaround ends at the instant the pulse does, armed after it.
         s.arrive(from_there(net_frame::kind::poll));
         s.clock.advance(10 * VT_US);
     }},
    {"second_attempt_sent",
     [](station& s) {
         s.start(TRANSMIT_THERE);
         s.clock.advance(timing::FIRMWARE_COMMAND + timing::frame_time(3) + timing::NET_ACK_TIMEOUT + 10 * VT_US);
     }},
};

// The same for both cards after the moment: polls from THERE, then a long wait.
void go_on(station& s, vtime from) {
    for (int i = 0; i < 8; ++i) {
        s.clock.run_until(from + static_cast<vtime>(i) * 300 * VT_US);
        s.arrive(from_there(net_frame::kind::poll));
    }
    s.clock.run_until(from + 10 * VT_MS);
    s.log.push_back("reply " + hex2(s.h.byte_at(0x250)) + ", socket 1 " + hex_bytes(s.h.peek(0x050, 4)));
}

// Every field of a whole card's dump but the timers' places among the events
// of their instant, which depend on the scheduler's history.
std::vector<std::string> fields(const card& c) {
    std::vector<std::string> out;
    visit_fields(c.save(), [&out](const char* name, std::uint64_t value) {
        const std::string n = name;
        if (n.size() < 6 || n.compare(n.size() - 6, 6, "_place") != 0)
            out.push_back(n + "=" + std::to_string(value));
    });
    return out;
}

std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return a[i] + " against " + b[i];
    return a.size() == b.size() ? "" : "one dump is longer";
}

class CardSavedAndLoaded : public ::testing::TestWithParam<moment> {};

TEST_P(CardSavedAndLoaded, GoesOnAsTheSavedCardDoes) {
    station saved;
    ASSERT_NO_FATAL_FAILURE(GetParam().reach(saved));
    const vtime at = saved.clock.now();
    const card_image image = saved.dev.save();

    station loaded;
    loaded.clock.run_until(at);
    loaded.dev.load(image);
    ASSERT_EQ(dump_state(loaded.dev.save()), dump_state(image)) << "the loaded card's dump is not the saved one";
    ASSERT_EQ(loaded.dev.inconsistency(), nullptr);
    loaded.log.clear(); // the line taking its loaded level

    const std::size_t before = saved.log.size();
    go_on(saved, at);
    go_on(loaded, at);
    const std::vector<std::string> after(saved.log.begin() + static_cast<std::ptrdiff_t>(before), saved.log.end());
    EXPECT_EQ(loaded.log, after) << "frames and IRQ edges after the moment";
    EXPECT_EQ(first_difference(fields(loaded.dev), fields(saved.dev)), "") << "the dumps at the end";
}

INSTANTIATE_TEST_SUITE_P(Moments, CardSavedAndLoaded, ::testing::ValuesIn(MOMENTS),
                         [](const auto& row) { return std::string(row.param.name); });

class CardSwitchedOff : public ::testing::TestWithParam<moment> {};

TEST_P(CardSwitchedOff, CancelsEveryTimerAndForgetsWhatItWasDoing) {
    station s;
    ASSERT_NO_FATAL_FAILURE(GetParam().reach(s));
    s.dev.set_power(false);
    std::vector<std::string> armed;
    visit_fields(s.dev.save(), [&armed](const char* name, std::uint64_t value) {
        const std::string n = name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, "_due") == 0 && value != VT_NEVER)
            armed.push_back(n);
    });
    EXPECT_TRUE(armed.empty()) << "still armed: " << ::testing::PrintToString(armed);
    EXPECT_EQ(s.dev.inconsistency(), nullptr);
    EXPECT_FALSE(s.dev.irq().level());

    s.dev.set_power(true);
    const std::size_t before = s.log.size();
    s.clock.advance(10 * VT_MS);
    EXPECT_EQ(s.log.size(), before) << "the card acted after power-off: " << s.log.back();
    EXPECT_EQ(s.h.byte_at(0x250), 0x00) << "a reply was written after power-off";
    EXPECT_EQ(s.dev.firmware_part().state().commands, 0u);
    EXPECT_TRUE(s.h.wait_ready()) << "the card takes a new doorbell";
}

INSTANTIATE_TEST_SUITE_P(Moments, CardSwitchedOff, ::testing::ValuesIn(MOMENTS),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
