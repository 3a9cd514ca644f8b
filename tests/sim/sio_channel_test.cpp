// The Z80-SIO channel of the coordination link, through ports 0x60 and 0x62,
// on a virtual clock stepped to either side of each timing edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/io_bus.h"
#include "sim/sio_channel.h"
#include "sim/timing.h"
#include "tests/sim/trace_capture.h"

using namespace sim;

namespace {

// Drives one SIO channel through its two bus ports and checks its status registers, the characters
// it transmits and their arrival instants on a virtual clock. Port writes pass through out(),
// which also checks the channel's state for contradictions; received characters go straight in by
// receive(), and transmitted ones land in a recording wire. The fixture starts in the power-on
// state, so a test runs link_init() or sets the registers itself before it expects traffic. Later
// suites take rows from tables: frame lengths, resets in mid-character, states load() must refuse,
// and writes the tracer must report as unmodelled.
constexpr std::uint16_t DATA = 0x60;
constexpr std::uint16_t CONTROL = 0x62;

// The arrival is an instant on the virtual clock, not a duration.
struct sent_char {
    std::uint8_t ch;
    vtime arrival;
};

// The channel calls send() when a character starts shifting, with an arrival still in the future.
// So sent.size() counts characters started, and one still waiting in the transmit buffer does not
// show here.
class recording_wire final : public serial_wire {
public:
    void send(std::uint8_t ch, vtime arrival) override { sent.push_back({ch, arrival}); }
    std::vector<sent_char> sent;
};

class sio_channel_test : public ::testing::Test {
protected:
    // WR3 and WR5 are still 0 after this, so receiver and transmitter stay off until a test turns
    // them on.
    void SetUp() override {
        bus.map(DATA, sio);
        bus.map(CONTROL, sio);
        sio.connect(&wire);
    }
    // A failed ASSERT returns from this helper only, so the test body runs on after it. ASSERT
    // also needs a void function, which is why the result cannot be returned.
    void out(std::uint16_t port, std::uint8_t value) {
        bus.write(port, value);
        ASSERT_EQ(sio_inconsistency(sio.state()), nullptr) << dump_state(sio.state());
    }
    std::uint8_t in(std::uint16_t port) { return bus.read(port); }
    // The nine control bytes the programs write at start-up.
    void link_init() {
        // The pointer must be 0 on entry, so that 0x18 is taken as the channel reset command. The
        // reset comes first because it clears registers; then each pair selects a register and
        // fills it: WR4 = 0x48, WR5 = 0xEA, WR3 = 0xC1, WR1 = 0x00.
        for (std::uint8_t b : std::initializer_list<std::uint8_t>{0x18, 0x04, 0x48, 0x05, 0xEA, 0x03, 0xC1, 0x01, 0x00})
            out(CONTROL, b);
    }
    // Gives RR0 only while the pointer is 0; after a lone register select it would read the
    // selected register instead.
    std::uint8_t rr0() { return in(CONTROL); }
    // The write sets the pointer to 1 and the read puts it back to 0, so a command or rr0() can
    // follow directly. The pointer must be 0 on entry, or 0x01 would be stored in the selected
    // register.
    std::uint8_t rr1() {
        out(CONTROL, 0x01);
        return in(CONTROL);
    }
    // Takes an absolute instant, and events due exactly then have run when it returns. The tests
    // rely on this when they look at an edge minus 1 and at the edge itself.
    void step_to(vtime t) { clock.run_until(t); }

    // Members are constructed in this order, and the tracer, the bus and the channel each take
    // objects declared above them, so the order must stay.
    scheduler clock;
    tracer trace{&clock};
    io_bus bus{trace};
    sio_channel sio{clock, trace, timing::LINK_CLOCK_HZ};
    recording_wire wire;
};

TEST_F(sio_channel_test, the_pointer_returns_to_zero_after_one_access) {
    link_init();
    EXPECT_EQ(sio.state().pointer, 0) << "link_init leaves the pointer at 0";
    EXPECT_EQ(sio.state().wr[4], 0x48);
    EXPECT_EQ(sio.state().wr[5], 0xEA);
    EXPECT_EQ(sio.state().wr[3], 0xC1);
    EXPECT_EQ(sio.state().wr[1], 0x00);

    out(CONTROL, 0x01);
    EXPECT_EQ(in(CONTROL), RR1_ALL_SENT) << "the read after pointer 1 is RR1";
    EXPECT_EQ(in(CONTROL), RR0_TX_BUFFER_EMPTY) << "the next read is RR0 again";

    out(CONTROL, 0x04);
    out(CONTROL, 0x4C); // WR4
    out(CONTROL, 0x05); // WR0 again: pointer 5, not WR4
    EXPECT_EQ(sio.state().wr[4], 0x4C);
    EXPECT_EQ(sio.state().pointer, 5);
    out(CONTROL, 0xEA); // WR5
    EXPECT_EQ(sio.state().pointer, 0);
    EXPECT_EQ(sio.state().wr[5], 0xEA);
}

TEST_F(sio_channel_test, all_sent_clears_on_a_data_write_and_sets_one_character_time_later) {
    link_init();
    // Starting away from 0 tells an absolute arrival from a bare duration: written at 1,000,000
    // ns, 'A' must arrive at 2,093,750 ns.
    step_to(1000 * VT_US);
    const vtime written = clock.now();
    out(DATA, 'A');
    EXPECT_EQ(rr1() & RR1_ALL_SENT, 0) << "all sent must clear at the write";
    EXPECT_EQ(rr0() & RR0_TX_BUFFER_EMPTY, RR0_TX_BUFFER_EMPTY) << "the character moved on into the shift register";
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].ch, 'A');
    EXPECT_EQ(wire.sent[0].arrival, written + timing::LINK_CHARACTER_TIME);

    step_to(written + timing::LINK_CHARACTER_TIME - 1);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, 0) << "1 ns before the character time all sent must still be clear";
    step_to(written + timing::LINK_CHARACTER_TIME);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, RR1_ALL_SENT) << "at exactly one character time all sent must be set";
}

TEST_F(sio_channel_test, a_second_character_waits_in_the_buffer_for_the_first) {
    link_init();
    // The clock is still at 0, so 'x' fills the line from 0 to c and 'y' from c to 2c, that is
    // from 1,093,750 to 2,187,500 ns.
    const vtime c = timing::LINK_CHARACTER_TIME;
    out(DATA, 'x');
    out(DATA, 'y');
    EXPECT_EQ(rr0() & RR0_TX_BUFFER_EMPTY, 0) << "'y' waits in the transmit buffer";
    ASSERT_EQ(wire.sent.size(), 1u) << "'y' must not start while 'x' is shifting";
    // One instant does it all: 'x' ends, 'y' moves into the shift register and the buffer is free
    // again, while all sent stays clear because the line never went idle.
    step_to(c);
    EXPECT_EQ(rr0() & RR0_TX_BUFFER_EMPTY, RR0_TX_BUFFER_EMPTY);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, 0) << "'y' is on the line now";
    ASSERT_EQ(wire.sent.size(), 2u);
    EXPECT_EQ(wire.sent[1].ch, 'y');
    EXPECT_EQ(wire.sent[1].arrival, 2 * c);
    step_to(2 * c);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, RR1_ALL_SENT);
}

TEST_F(sio_channel_test, a_disabled_transmitter_holds_its_character_until_enabled) {
    out(DATA, 'q'); // after power-on WR5 is 0: transmitter off
    EXPECT_TRUE(wire.sent.empty());
    EXPECT_EQ(rr1() & RR1_ALL_SENT, 0) << "a character in the buffer is not sent";
    // Without the reset at its head, the 0xEA written to WR5 here would enable the transmitter and
    // put 'q' on the wire.
    link_init(); // the channel reset forgets it
    EXPECT_TRUE(wire.sent.empty());
    EXPECT_EQ(rr1() & RR1_ALL_SENT, RR1_ALL_SENT);
    out(CONTROL, 0x05);
    // 0x62 and the later 0x6A differ only in bit 3, the transmitter enable, so nothing else can
    // account for the start of 'r'.
    out(CONTROL, 0x62); // WR5: transmitter off, 8 bits
    out(DATA, 'r');
    EXPECT_TRUE(wire.sent.empty());
    out(CONTROL, 0x05);
    out(CONTROL, 0x6A); // transmitter on
    ASSERT_EQ(wire.sent.size(), 1u) << "enabling the transmitter starts the waiting character";
    EXPECT_EQ(wire.sent[0].ch, 'r');
}

TEST_F(sio_channel_test, receive_fifo_holds_three_and_the_fourth_overruns_the_newest) {
    link_init();
    EXPECT_EQ(rr0() & RR0_RX_CHARACTER_AVAILABLE, 0);
    for (std::uint8_t ch : std::initializer_list<std::uint8_t>{0x31, 0x32, 0x33})
        sio.receive(ch);
    EXPECT_EQ(rr0() & RR0_RX_CHARACTER_AVAILABLE, RR0_RX_CHARACTER_AVAILABLE);
    EXPECT_EQ(rr1() & RR1_RX_OVERRUN, 0) << "three characters fit";
    // '4' takes the place of '3', leaving '1', '2', '4' to be read; this one loss is what the lost
    // count of 1 at the end stands for.
    sio.receive('4');
    EXPECT_EQ(rr1() & RR1_RX_OVERRUN, RR1_RX_OVERRUN) << "the fourth must set overrun";

    EXPECT_EQ(in(DATA), '1');
    EXPECT_EQ(in(DATA), '2');
    EXPECT_EQ(in(DATA), '4') << "the newest character overwrites the newest in the FIFO";
    EXPECT_EQ(rr0() & RR0_RX_CHARACTER_AVAILABLE, 0);
    EXPECT_EQ(in(DATA), '4') << "an empty FIFO reads the last character again";
    EXPECT_EQ(rr1() & RR1_RX_OVERRUN, RR1_RX_OVERRUN) << "overrun stays until an error reset";

    out(CONTROL, WR0_CMD_ERROR_RESET);
    EXPECT_EQ(rr1() & RR1_RX_OVERRUN, 0) << "error reset clears overrun";
    EXPECT_EQ(sio.state().lost, 1u);
}

TEST_F(sio_channel_test, a_receiver_that_is_off_loses_what_arrives) {
    sio.receive('z'); // power-on: WR3 is 0
    EXPECT_EQ(rr0() & RR0_RX_CHARACTER_AVAILABLE, 0);
    // The lost count covers characters dropped by a disabled receiver as well as overruns.
    EXPECT_EQ(sio.state().lost, 1u);
}

TEST_F(sio_channel_test, channel_reset_clears_registers_fifo_and_transmitter) {
    link_init();
    out(DATA, 'A');
    sio.receive('B');
    sio.receive('C');
    sio.receive('D');
    // The fourth unread character sets overrun, so the reset has an error flag to clear besides a
    // full FIFO.
    sio.receive('E');
    out(CONTROL, WR0_CMD_CHANNEL_RESET);
    // The whole register is compared, not a masked bit, so a stray bit left by the reset fails
    // too.
    EXPECT_EQ(rr0(), RR0_TX_BUFFER_EMPTY) << "nothing received, transmit buffer empty";
    EXPECT_EQ(rr1(), RR1_ALL_SENT) << "all sent, no overrun";
    EXPECT_EQ(sio.state().wr[5], 0x00);
    EXPECT_EQ(sio.state().wr[3], 0x00);
    step_to(timing::LINK_CHARACTER_TIME); // the forgotten character's end changes nothing
    EXPECT_EQ(rr1(), RR1_ALL_SENT);
    EXPECT_EQ(sio_inconsistency(sio.state()), nullptr);
}

TEST_F(sio_channel_test, a_state_saved_while_a_character_shifts_finishes_it_at_the_saved_instant) {
    link_init();
    const vtime c = timing::LINK_CHARACTER_TIME;
    step_to(1000 * VT_US);
    const vtime written = clock.now();
    out(DATA, 'x');
    out(DATA, 'y'); // waits behind 'x'
    // The state is taken with both transmit stages in use: 'x' half shifted and 'y' in the buffer.
    step_to(written + c / 2);
    const sio_state saved = sio.state();

    // Another machine's channel, its clock at the same instant.
    scheduler other_clock;
    tracer other_trace{&other_clock};
    sio_channel twin{other_clock, other_trace, timing::LINK_CLOCK_HZ};
    recording_wire other_wire;
    twin.connect(&other_wire);
    // The end of 'x' is saved as an instant, written + c, so the second clock is brought to the
    // moment of saving first; the end then lies c / 2 ahead on both machines.
    other_clock.run_until(written + c / 2);
    ASSERT_TRUE(twin.load(saved)) << sio_inconsistency(saved);
    EXPECT_TRUE(other_wire.sent.empty()) << "'x' went to the wire when it started shifting, not at the load";

    other_clock.run_until(written + c - 1);
    EXPECT_TRUE(twin.state().tx_shifting) << "1 ns before its end 'x' is still shifting";
    EXPECT_TRUE(twin.state().tx_buffer_full);
    other_clock.run_until(written + c);
    ASSERT_EQ(other_wire.sent.size(), 1u) << "at the end of 'x' the waiting 'y' must start";
    EXPECT_EQ(other_wire.sent[0].ch, 'y');
    EXPECT_EQ(other_wire.sent[0].arrival, written + 2 * c);
    other_clock.run_until(written + 2 * c);
    EXPECT_TRUE(twin.state().all_sent);
    // The count includes 'x' as well, although this wire saw only 'y'.
    EXPECT_EQ(twin.state().sent, 2u);

    // The original, left alone, did the same.
    step_to(written + 2 * c);
    ASSERT_EQ(wire.sent.size(), 2u);
    EXPECT_EQ(wire.sent[0].ch, 'x');
    EXPECT_EQ(wire.sent[0].arrival, written + c);
    EXPECT_EQ(wire.sent[1].ch, 'y');
    EXPECT_EQ(wire.sent[1].arrival, written + 2 * c);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, RR1_ALL_SENT);
}

// Only the channel goes back to the earlier state; the clock stays at c / 2 and the wire keeps its
// record of 'x'. The saved end of 'x', at c, is still ahead, so the loaded state remains valid.
TEST_F(sio_channel_test, loading_back_the_state_of_a_moment_ago_ends_the_character_once) {
    link_init();
    const vtime c = timing::LINK_CHARACTER_TIME;
    out(DATA, 'x');
    step_to(c / 4);
    const sio_state saved = sio.state();
    step_to(c / 2);
    out(DATA, 'y');
    ASSERT_TRUE(sio.load(saved)) << "'y' was never written in the loaded state";
    EXPECT_EQ(rr0() & RR0_TX_BUFFER_EMPTY, RR0_TX_BUFFER_EMPTY);
    // The load dropped 'y' from the buffer, which leaves room for 'z' to wait behind 'x'.
    out(DATA, 'z');
    step_to(c);
    ASSERT_EQ(wire.sent.size(), 2u) << "'x' ends once and 'z' follows it";
    EXPECT_EQ(wire.sent[1].ch, 'z');
    EXPECT_EQ(wire.sent[1].arrival, 2 * c);
    step_to(2 * c);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, RR1_ALL_SENT);
    EXPECT_EQ(wire.sent.size(), 2u);
}

struct frame_case {
    const char* name;
    std::uint8_t wr4;
    std::uint8_t wr5;
    // Counting half bits keeps 1.5 stop bits a whole number: 1 start + 8 data + 1.5 stop is 10.5
    // bits, or 21.
    vtime half_bits; // start + data + parity + stop, in half bits
    vtime clock_mode;
};
// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const frame_case& row, std::ostream* os) { *os << row.name; }

class sio_character_time : public sio_channel_test, public ::testing::WithParamInterface<frame_case> {};

TEST_P(sio_character_time, follows_clock_mode_and_frame) {
    const frame_case& c = GetParam();
    // There is no link_init() here: the pointer is 0 at power-on, and the frame depends on WR4 and
    // WR5 alone.
    out(CONTROL, 0x04);
    out(CONTROL, c.wr4);
    out(CONTROL, 0x05);
    out(CONTROL, c.wr5);
    // The division comes last so that only the final result is cut to whole ns. On the 153,600 Hz
    // clock the first row gives 21 * 16 * 10^9 / 307,200 = 1,093,750 ns; the x1 row gives 65,104
    // ns with its fraction dropped.
    const vtime expected = c.half_bits * c.clock_mode * VT_S / (2 * vtime{timing::LINK_CLOCK_HZ});
    EXPECT_EQ(sio.character_time(), expected)
        << "WR4 0x" << std::hex << int{c.wr4} << " WR5 0x" << int{c.wr5} << std::dec;
    out(DATA, 0x55);
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].arrival, expected);
}

// The data length in bits 5 and 6 of WR5 is not in numeric order: 0x08 means 5 bits, 0x28 means 7,
// 0x48 means 6 and 0x68 means 8. Bit 3 is set in each row because the test also sends a character.
INSTANTIATE_TEST_SUITE_P(
    frames, sio_character_time,
    ::testing::Values(frame_case{"link_init_9600_8n1_5", 0x48, 0xEA, 21, 16},
                      frame_case{"x1_8_bits_1_stop", 0x04, 0x68, 20, 1},
                      frame_case{"x32_6_bits_2_stop", 0x8C, 0x48, 18, 32},
                      frame_case{"x64_7_bits_parity_1_stop", 0xC5, 0x28, 20, 64},
                      frame_case{"x16_5_bits_1_5_stop", 0x48, 0x08, 15, 16}),
    [](const auto& row) { return std::string(row.param.name); });

// A reset in the middle of a character does not cut it: it still goes out
// whole, and a character written after the reset waits for the line to be
// free of it, whatever frame the channel is set to meanwhile. Without that,
// a faster frame set after the reset would put the second character on the
// far side before the first.
struct reset_case {
    const char* name;
    std::uint8_t wr4_after_reset;
    vtime second_length; // the second character's time on the line
};
void PrintTo(const reset_case& row, std::ostream* os) { *os << row.name; }

class sio_reset_in_a_character : public sio_channel_test, public ::testing::WithParamInterface<reset_case> {};

// With the faster frame, a 'B' that did not wait would arrive at 546,875 + 68,359 = 615,234 ns,
// well before 'A' at 1,093,750 ns.
TEST_P(sio_reset_in_a_character, the_next_character_follows_it_on_the_line) {
    const vtime c = timing::LINK_CHARACTER_TIME;
    link_init();
    out(DATA, 'A');
    step_to(c / 2);
    out(CONTROL, WR0_CMD_CHANNEL_RESET);
    // The explicit types are needed because a braced list in a range for must have elements of one
    // type. The reset cleared WR5, so it is set again to enable the transmitter.
    for (std::uint8_t b : {std::uint8_t{0x04}, GetParam().wr4_after_reset, std::uint8_t{0x05}, std::uint8_t{0xEA}})
        out(CONTROL, b);
    out(DATA, 'B');
    // 'B' is handed to the wire at its write, while 'A' is still on the line; the wait shows only
    // in its arrival instant.
    ASSERT_EQ(wire.sent.size(), 2u);
    EXPECT_EQ(wire.sent[0].ch, 'A');
    EXPECT_EQ(wire.sent[0].arrival, c) << "the reset cut 'A' short";
    EXPECT_EQ(wire.sent[1].ch, 'B');
    EXPECT_EQ(wire.sent[1].arrival, c + GetParam().second_length) << "'B' must start on the line once 'A' has left it";
    step_to(c + GetParam().second_length - 1);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, 0) << "all sent before 'B' has left";
    step_to(c + GetParam().second_length);
    EXPECT_EQ(rr1() & RR1_ALL_SENT, RR1_ALL_SENT);
}

INSTANTIATE_TEST_SUITE_P(
    frames, sio_reset_in_a_character,
    ::testing::Values(reset_case{"same_frame", 0x48, timing::LINK_CHARACTER_TIME},
                      reset_case{"sixteen_times_faster", 0x08, timing::LINK_CHARACTER_TIME / 16}),
    [](const auto& row) { return std::string(row.param.name); });

// Ties the shared timing constant to the bytes link_init() writes; a change to either one alone
// fails here.
TEST_F(sio_channel_test, link_init_settings_give_the_benchs_character_time) {
    link_init();
    EXPECT_EQ(sio.character_time(), timing::LINK_CHARACTER_TIME)
        << "x16 of 153.6 kHz, 8 data bits, 1.5 stop bits: 9600 baud, 10.5 bits";
}

struct broken_case {
    const char* name;
    sio_state state;
};
void PrintTo(const broken_case& row, std::ostream* os) { *os << row.name; }

class sio_invariants : public ::testing::TestWithParam<broken_case> {};

// The check that names the contradiction and load() must agree: a state the first one reports has
// to be refused by the second.
TEST_P(sio_invariants, an_inconsistent_state_is_refused) {
    scheduler clock;
    tracer trace;
    sio_channel sio{clock, trace, timing::LINK_CLOCK_HZ};
    EXPECT_NE(sio_inconsistency(GetParam().state), nullptr);
    EXPECT_FALSE(sio.load(GetParam().state));
}

// Starts from a default state and applies one change, so a row shows just what it breaks. The
// parameter is a plain function pointer, which accepts only lambdas without captures.
sio_state broken(void (*change)(sio_state&)) {
    sio_state s;
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    states, sio_invariants,
    ::testing::Values(broken_case{"all_sent_while_shifting", broken([](sio_state& s) { s.tx_shifting = true; })},
                      broken_case{"not_all_sent_while_empty", broken([](sio_state& s) { s.all_sent = false; })},
                      broken_case{"buffer_waits_on_an_idle_enabled_transmitter", broken([](sio_state& s) {
                                      // The enable bit is what makes this state wrong. With WR5 at
                                      // 0 a full buffer and an idle shift register are legal, as
                                      // when 'q' waits at power-on.
                                      s.wr[5] = WR5_TX_ENABLE;
                                      s.tx_buffer_full = true;
                                      s.all_sent = false;
                                  })},
                      broken_case{"shifting_without_its_end_timer", broken([](sio_state& s) {
                                      s.tx_shifting = true;
                                      // Clearing all_sent as well avoids the contradiction of the
                                      // first row, which leaves the missing end timer as the fault
                                      // to find.
                                      s.all_sent = false;
                                  })},
                      broken_case{"end_timer_armed_with_nothing_shifting", broken([](sio_state& s) {
                                      s.tx_timer.due = 100 * VT_US;
                                  })},
                      broken_case{"four_in_the_fifo", broken([](sio_state& s) { s.rx_count = 4; })},
                      broken_case{"pointer_eight", broken([](sio_state& s) { s.pointer = 8; })}),
    [](const auto& row) { return std::string(row.param.name); });

// One record in the trace's unmodelled category: the port and value of the
// write, and a piece of the feature's name.
struct unmodelled_record {
    std::uint16_t port;
    std::uint8_t value;
    const char* feature;
};

struct unmodelled_case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes; // after link_init
    // Records are expected in the order of the writes, and one write may yield more than one.
    std::vector<unmodelled_record> told;
};
void PrintTo(const unmodelled_case& row, std::ostream* os) { *os << row.name; }

class sio_unmodelled : public sio_channel_test, public ::testing::WithParamInterface<unmodelled_case> {};

TEST_P(sio_unmodelled, each_use_of_a_feature_the_model_lacks_is_told_once) {
    const unmodelled_case& c = GetParam();
    link_init();
    // The capture is attached after link_init(), so only the row's own writes are counted.
    trace_capture seen;
    seen.attach(trace);
    trace.enable(trace_device::sio, trace_category::unmodelled);
    for (const auto& [port, value] : c.writes)
        out(port, value);
    // Must stop the test on a mismatch, because the loop below indexes the captured events by the
    // expected count.
    ASSERT_EQ(seen.events.size(), c.told.size()) << seen.all();
    for (std::size_t i = 0; i < c.told.size(); ++i) {
        EXPECT_EQ(seen.events[i].category, trace_category::unmodelled) << seen.lines[i];
        EXPECT_EQ(seen.events[i].address, c.told[i].port) << seen.lines[i];
        EXPECT_EQ(seen.events[i].value, c.told[i].value) << seen.lines[i];
        EXPECT_NE(seen.texts[i].find(c.told[i].feature), std::string::npos)
            << "expected a record naming " << c.told[i].feature << ", got: " << seen.lines[i];
    }
}

// Selecting a register tells nothing; the record comes with the value written to it. The pointer
// decides the meaning of a byte: 0x40 is a CRC reset as a command but a synchronous mode in WR4.
// Several rows add one bit to a link_init() value, such as 0xE1 for 0xC1 or 0xFA for 0xEA. In the
// last row the recorded value is the character being sent, not the 0x18 that was written.
INSTANTIATE_TEST_SUITE_P(
    features, sio_unmodelled,
    ::testing::Values(
        unmodelled_case{"what_is_modelled_tells_nothing",
                        {{CONTROL, 0x18}, {CONTROL, 0x04}, {CONTROL, 0x4D}, {CONTROL, 0x05}, {CONTROL, 0xEA},
                         {CONTROL, 0x03}, {CONTROL, 0xC1}, {CONTROL, 0x01}, {CONTROL, 0x00}, {CONTROL, 0x02},
                         {CONTROL, 0x50}, {CONTROL, 0x06}, {CONTROL, 0x7E}, {CONTROL, WR0_CMD_ERROR_RESET},
                         {DATA, 'a'}},
                        {}},
        unmodelled_case{"crc_reset", {{CONTROL, 0x40}, {CONTROL, 0xC0}},
                        {{CONTROL, 0x40, "CRC reset"}, {CONTROL, 0xC0, "CRC reset"}}},
        unmodelled_case{"send_abort", {{CONTROL, 0x08}}, {{CONTROL, 0x08, "send abort"}}},
        unmodelled_case{"reset_external_status_interrupts", {{CONTROL, 0x10}},
                        {{CONTROL, 0x10, "reset external/status"}}},
        unmodelled_case{"enable_interrupt_on_next_character", {{CONTROL, 0x20}},
                        {{CONTROL, 0x20, "next receive character"}}},
        unmodelled_case{"reset_transmitter_interrupt", {{CONTROL, 0x28}}, {{CONTROL, 0x28, "transmitter interrupt"}}},
        unmodelled_case{"return_from_interrupt", {{CONTROL, 0x38}}, {{CONTROL, 0x38, "return from interrupt"}}},
        unmodelled_case{"interrupt_enables", {{CONTROL, 0x01}, {CONTROL, 0x12}}, {{CONTROL, 0x12, "interrupts (WR1"}}},
        unmodelled_case{"wait_ready", {{CONTROL, 0x01}, {CONTROL, 0xE0}}, {{CONTROL, 0xE0, "wait/ready"}}},
        unmodelled_case{"interrupts_and_wait_ready_in_one_write", {{CONTROL, 0x01}, {CONTROL, 0xFF}},
                        {{CONTROL, 0xFF, "interrupts (WR1"}, {CONTROL, 0xFF, "wait/ready"}}},
        unmodelled_case{"auto_enables", {{CONTROL, 0x03}, {CONTROL, 0xE1}}, {{CONTROL, 0xE1, "auto enables"}}},
        unmodelled_case{"enter_hunt", {{CONTROL, 0x03}, {CONTROL, 0xD1}}, {{CONTROL, 0xD1, "synchronous receiver"}}},
        unmodelled_case{"synchronous_mode", {{CONTROL, 0x04}, {CONTROL, 0x40}}, {{CONTROL, 0x40, "synchronous modes"}}},
        unmodelled_case{"transmit_crc", {{CONTROL, 0x05}, {CONTROL, 0xEB}}, {{CONTROL, 0xEB, "transmit CRC"}}},
        unmodelled_case{"break_twice_told_twice", {{CONTROL, 0x05}, {CONTROL, 0xFA}, {CONTROL, 0x05}, {CONTROL, 0xFA}},
                        {{CONTROL, 0xFA, "send break"}, {CONTROL, 0xFA, "send break"}}},
        unmodelled_case{"channel_reset_in_the_middle_of_a_character", {{DATA, 'A'}, {CONTROL, 0x18}},
                        {{CONTROL, 'A', "in the middle of a character"}}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
