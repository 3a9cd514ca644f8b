// The serial cable between two SIO channels, and each cable fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/io_bus.h"
#include "sim/serial_cable.h"
#include "sim/timing.h"

using namespace sim;

namespace {

constexpr std::uint16_t DATA = 0x60;
constexpr std::uint16_t CONTROL = 0x62;
// One character's time on the line, in nanoseconds. The tests count instants in multiples of it.
constexpr vtime C = timing::LINK_CHARACTER_TIME;

// One station's side: its clock, its bus and its channel.
struct station {
    scheduler clock;
    tracer trace{&clock};
    io_bus bus{trace};
    sio_channel sio{clock, trace, timing::LINK_CLOCK_HZ};

    station() {
        bus.map(DATA, sio);
        bus.map(CONTROL, sio);
        // Sets the channel up through its control port. After the reset 0x18 the bytes go in
        // pairs, a register number and then its value, for registers 4, 5, 3 and 1. Swapping or
        // losing one byte would shift the meaning of those after it. Register 1 gets 0, which
        // leaves interrupts off, so received characters are found by polling.
        for (std::uint8_t b : std::initializer_list<std::uint8_t>{0x18, 0x04, 0x48, 0x05, 0xEA, 0x03, 0xC1, 0x01, 0x00})
            bus.write(CONTROL, b);
    }
    bool char_available() { return (bus.read(CONTROL) & RR0_RX_CHARACTER_AVAILABLE) != 0; }
};

class serial_cable_test : public ::testing::Test {
protected:
    // Keeps both clocks at the same instant, as the bench's gate does.
    void step_both_to(vtime t) {
        // Station a runs first, so between these two calls its clock is ahead of b's. The tests
        // look at the stations after both have reached t.
        a.clock.run_until(t);
        b.clock.run_until(t);
    }
    // Sends text from one station a character at a time, as link_send does,
    // and returns what the other station's channel received.
    std::string transfer(station& from, station& to, const std::string& text) {
        std::string got;
        for (char ch : text) {
            // Writes one character and lets exactly its line time pass before the next, so the
            // transmitter is free again and the receiver is emptied each round. A character that
            // is lost adds nothing, and the result is simply shorter. Reading a's clock serves
            // both directions because the two clocks are equal here.
            from.bus.write(DATA, static_cast<std::uint8_t>(ch));
            step_both_to(a.clock.now() + C);
            while (to.char_available())
                got += static_cast<char>(to.bus.read(DATA));
        }
        return got;
    }

    station a;
    station b;
};

TEST_F(serial_cable_test, a_character_is_whole_at_the_far_end_one_character_time_after_the_write) {
    serial_cable cable(a.sio, a.clock, b.sio, b.clock);
    // Moves away from time zero, so the arrival is shown to count from the write and not from the
    // start of the clock.
    step_both_to(5 * VT_MS);
    a.bus.write(DATA, 'K');
    step_both_to(5 * VT_MS + C - 1);
    EXPECT_FALSE(b.char_available()) << "1 ns before the character time nothing has arrived";
    // Running to an instant includes what is due at that instant, which is why C - 1 and C give
    // different answers.
    step_both_to(5 * VT_MS + C);
    ASSERT_TRUE(b.char_available()) << "at the character time 'K' must be in the far FIFO";
    EXPECT_EQ(b.bus.read(DATA), 'K');

    EXPECT_EQ(transfer(b, a, "back"), "back") << "the cable carries the other way too";
}

TEST_F(serial_cable_test, a_sender_loaded_back_in_the_middle_of_a_character_neither_loses_nor_repeats_it) {
    serial_cable cable(a.sio, a.clock, b.sio, b.clock);
    a.bus.write(DATA, 'K');
    // 'K' was written at 0 and is due at C, so the state is saved with a third of it sent.
    step_both_to(C / 3);
    const sio_state saved = a.sio.state();
    a.bus.write(DATA, 'L'); // written after the save: the load forgets it
    step_both_to(C / 2);
    // The clock has moved on to C/2 since the save, but 'K' must still end at C. Starting the
    // remaining 2C/3 afresh from here would end it at 7C/6.
    ASSERT_TRUE(a.sio.load(saved));
    step_both_to(C - 1);
    EXPECT_FALSE(b.char_available()) << "1 ns before the character time nothing has arrived";
    EXPECT_FALSE(a.sio.state().all_sent);
    step_both_to(C);
    EXPECT_TRUE(a.sio.state().all_sent) << "the loaded transmitter ends 'K' at its instant";
    ASSERT_TRUE(b.char_available());
    EXPECT_EQ(b.bus.read(DATA), 'K');
    EXPECT_FALSE(b.char_available()) << "'K' arrives once";
    // Without the load 'L' would have followed 'K' and arrived by 2C, so at 3C its absence is
    // certain.
    step_both_to(3 * C);
    EXPECT_FALSE(b.char_available()) << "'L', forgotten by the load, never leaves";
}

TEST_F(serial_cable_test, destroying_the_cable_unplugs_both_channels) {
    {
        // The inner block ends the cable's life while both stations still exist. The cable refers
        // to their channels and clocks, so it must not outlive them; elsewhere a local cable goes
        // before the fixture's members do.
        serial_cable cable(a.sio, a.clock, b.sio, b.clock);
        EXPECT_NE(a.sio.wire(), nullptr);
    }
    EXPECT_EQ(a.sio.wire(), nullptr);
    EXPECT_EQ(b.sio.wire(), nullptr);
    EXPECT_EQ(transfer(a, b, "x"), "");
}

// Sets just the kind and the direction. Without further settings a fault acts on each character of
// its direction, with a probability of 1000000 parts per million, as the text rows at the end
// show.
cable_fault fault(cable_fault::kind k, cable_direction d = cable_direction::both) {
    cable_fault f;
    f.what = k;
    f.direction = d;
    return f;
}
// Limits a fault to the characters with these numbers, counted from 1: {1, 3} with 'Z' turns
// "abcd" into "ZbZd". It works on its own copy, so calls can be nested around the other helpers.
cable_fault at(cable_fault f, std::vector<std::uint32_t> numbers) {
    f.at = std::move(numbers);
    return f;
}
// Bit 0 is the lowest: flipping it turns 'b' (0x62) into 'c' (0x63).
cable_fault flip(std::uint8_t bit, cable_direction d) {
    cable_fault f = fault(cable_fault::kind::flip_bit, d);
    f.bit = bit;
    return f;
}
cable_fault replace(std::uint8_t value, cable_direction d) {
    cable_fault f = fault(cable_fault::kind::replace_byte, d);
    f.value = value;
    return f;
}

struct fault_case {
    const char* name;
    std::vector<cable_fault> faults;
    std::string a_sends, b_gets; // a to b
    std::string b_sends, a_gets; // b to a
};
void PrintTo(const fault_case& row, std::ostream* os) { *os << row.name; }

class serial_cable_faults : public serial_cable_test, public ::testing::WithParamInterface<fault_case> {};

TEST_P(serial_cable_faults, each_fault_does_what_its_name_says) {
    const fault_case& c = GetParam();
    // No row of the table sets a probability, so the seed 7 does not decide what happens.
    serial_cable cable(a.sio, a.clock, b.sio, b.clock, c.faults, 7);
    EXPECT_EQ(transfer(a, b, c.a_sends), c.b_gets) << "slave-side channel a sent \"" << c.a_sends << "\"";
    // Same cable, other direction. Characters are numbered separately each way: a fault on the
    // first and third in both directions hits "xyz" as "ZyZ", whatever a has sent before.
    EXPECT_EQ(transfer(b, a, c.b_sends), c.a_gets) << "master-side channel b sent \"" << c.b_sends << "\"";
}

using K = cable_fault::kind;
using D = cable_direction;

// A cut follows its direction, while an absent cable stops both ways even if a direction is given.
// Flipping bit 7 makes 'a' (0x61) into 0xE1. In faults_apply_in_order 'a' first becomes 'Q'
// (0x51), and flipping bit 5 then gives 'q' (0x71); the other order would end in 'Q', since the
// replacement would overwrite the flip.
INSTANTIATE_TEST_SUITE_P(
    faults, serial_cable_faults,
    ::testing::Values(
        fault_case{"no_fault", {}, "hello", "hello", "yes", "yes"},
        fault_case{"absent", {fault(K::absent)}, "hello", "", "yes", ""},
        fault_case{"absent_whatever_its_direction", {fault(K::absent, D::a_to_b)}, "hello", "", "yes", ""},
        fault_case{"cut_a_to_b", {fault(K::cut, D::a_to_b)}, "hello", "", "yes", "yes"},
        fault_case{"cut_b_to_a", {fault(K::cut, D::b_to_a)}, "hello", "hello", "yes", ""},
        fault_case{"cut_both", {fault(K::cut)}, "hello", "", "yes", ""},
        fault_case{"flip_bit_0_of_the_second", {at(flip(0, D::a_to_b), {2})}, "abc", "acc", "abc", "abc"},
        fault_case{"flip_bit_7_of_every_one", {flip(7, D::b_to_a)}, "ab", "ab", "ab", "\xE1\xE2"},
        fault_case{"replace_first_and_third", {at(replace('Z', D::both), {1, 3})}, "abcd", "ZbZd", "xyz", "ZyZ"},
        fault_case{"drop_the_second", {at(fault(K::drop, D::a_to_b), {2})}, "abcd", "acd", "abcd", "abcd"},
        fault_case{"drop_every_one", {fault(K::drop, D::b_to_a)}, "abc", "abc", "yes", ""},
        fault_case{"faults_apply_in_order",
                   {at(replace('Q', D::a_to_b), {1}), at(flip(5, D::a_to_b), {1})}, "ab", "qb", "ab", "ab"}),
    [](const auto& row) { return std::string(row.param.name); });

// What a filter with one fault does to n characters 'a'.
std::string run_filter(const cable_fault& f, std::uint64_t seed, int n) {
    cable_filter filter({f}, cable_direction::a_to_b, seed);
    std::string out;
    for (int i = 0; i < n; ++i) {
        // Set anew for each round, because pass() takes the character by reference and may change
        // it. A dropped one is written as '-', which keeps the positions, so two results can be
        // compared character by character.
        std::uint8_t ch = 'a';
        out += filter.pass(ch) ? static_cast<char>(ch) : '-';
    }
    return out;
}

TEST(cable_filter, a_probability_acts_on_about_that_share_and_repeats_under_its_seed) {
    cable_fault half = fault(K::drop);
    // 250'000 parts per million is a quarter, so about 1000 of the 4000 characters should drop;
    // the bounds leave 150 either way.
    half.probability_ppm = 250'000;
    const std::string first = run_filter(half, 42, 4000);
    const auto dropped = std::count(first.begin(), first.end(), '-');
    EXPECT_GT(dropped, 850) << "a quarter of 4000 characters should drop";
    EXPECT_LT(dropped, 1150) << "a quarter of 4000 characters should drop";
    EXPECT_EQ(run_filter(half, 42, 4000), first) << "the same seed must drop the same characters";
    EXPECT_NE(run_filter(half, 43, 4000), first) << "another seed should drop others";

    cable_fault never = half;
    never.probability_ppm = 0;
    EXPECT_EQ(run_filter(never, 42, 100), std::string(100, 'a'));
}

// In both filters the drop stands second, behind a fault for the other direction: another drop in
// one, a bit flip in the other. Its 500 decisions must be the same in both.
TEST(cable_filter, a_fault_stream_does_not_depend_on_the_faults_before_it) {
    cable_fault drop = fault(K::drop);
    drop.probability_ppm = 300'000;
    cable_fault other = flip(0, D::b_to_a); // another direction: kept out of the a_to_b filter
    cable_filter alone({fault(K::drop, D::b_to_a), drop}, D::a_to_b, 9);
    cable_filter with({other, drop}, D::a_to_b, 9);
    for (int i = 0; i < 500; ++i) {
        std::uint8_t x = 'a', y = 'a';
        ASSERT_EQ(alone.pass(x), with.pass(y)) << "character " << i + 1;
    }
}

TEST(cable_filter, filters_any_wire_on_its_sending_side) {
    // Stands in for the far end and keeps what the filter lets through.
    struct counting_wire final : serial_wire {
        std::string got;
        void send(std::uint8_t ch, vtime) override { got += static_cast<char>(ch); }
    } far;
    filtered_wire wire(far, cable_filter({at(fault(K::drop, D::a_to_b), {1})}, D::a_to_b, 1));
    for (char ch : std::string("abc"))
        wire.send(static_cast<std::uint8_t>(ch), 0);
    EXPECT_EQ(far.got, "bc");
    // The count includes the dropped character: three went in and two came out.
    EXPECT_EQ(wire.filter().characters(), 3u);
}

// A lengthened text: the characters it gains take the line's time from the
// instant its end would have arrived, the end comes after them, and what is
// sent while they are on the line waits for it. Texts are sent as link_send
// sends them, one character time apart; each row gives the characters as they
// arrive, with their instants in character times.
cable_fault lengthen(std::uint32_t text, std::uint16_t length, char fill) {
    // Texts are counted from 1 and end with '\0'. The length is that of the text without its end:
    // length 8 adds three fill characters to "11111", and a text already that long gains none.
    cable_fault f = fault(K::lengthen, D::a_to_b);
    f.text = text;
    f.length = length;
    f.value = static_cast<std::uint8_t>(fill);
    return f;
}

struct arrival {
    char ch;
    vtime at; // in character times
    // Lets whole vectors of arrivals be compared with EXPECT_EQ.
    bool operator==(const arrival&) const = default;
};
void PrintTo(const arrival& a, std::ostream* os) {
    *os << "'" << (a.ch == '\0' ? std::string("\\0") : std::string(1, a.ch)) << "'@" << a.at;
}

struct lengthen_case {
    const char* name;
    cable_fault fault;
    vtime third_text_at; // the instant "XXX" is sent, in character times
    std::vector<arrival> arrivals;
};
void PrintTo(const lengthen_case& row, std::ostream* os) { *os << row.name; }

class cable_lengthen : public ::testing::TestWithParam<lengthen_case> {};

TEST_P(cable_lengthen, the_characters_gained_take_the_line_time) {
    const lengthen_case& c = GetParam();
    struct timed_wire final : serial_wire {
        std::vector<arrival> got;
        // Turns the instant into whole character times. The division drops any remainder, so
        // instants must be multiples of C to be compared exactly.
        void send(std::uint8_t ch, vtime at) override { got.push_back({static_cast<char>(ch), at / C}); }
    } far;
    filtered_wire wire(far, cable_filter({c.fault}, D::a_to_b, 1));
    const std::string first = std::string("XXX") + '\0' + "11111" + '\0';
    // The first character is sent for instant 1, so "XXX" takes 1 to 3 and its end 4, "11111"
    // takes 5 to 9 and its end 10.
    for (std::size_t i = 0; i < first.size(); ++i)
        wire.send(static_cast<std::uint8_t>(first[i]), (i + 1) * C);
    const std::string third = std::string("XXX") + '\0';
    for (std::size_t i = 0; i < third.size(); ++i)
        wire.send(static_cast<std::uint8_t>(third[i]), (c.third_text_at + i) * C);
    EXPECT_EQ(far.got, c.arrivals);
}

// Gives each character the next instant, its '\0' included, since the loop goes by the string's
// size.
std::vector<arrival> as_sent(const std::string& text, vtime from) {
    std::vector<arrival> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back({text[i], from + i});
    return out;
}
// The left side is taken by value and extended, so a row can join its pieces into one list.
std::vector<arrival> operator+(std::vector<arrival> a, const std::vector<arrival>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The end is appended as a character, because a std::string made from a literal stops at the first
// '\0' and would lose it.
const std::string XXX_END = std::string("XXX") + '\0';

// The delay passes on to what follows. In only_the_text_named the added '1' takes instant 4 and
// moves the first end to 5. "11111" and its end, sent for 5 to 10, then arrive at 6 to 11, and the
// last text, sent from 11, arrives from 12. A pause absorbs the delay: sent at 30, long after the
// line is free at 13, the last text arrives on time.
INSTANTIATE_TEST_SUITE_P(
    faults, cable_lengthen,
    ::testing::Values(
        // "11111" ends at 10: three '.' at 10, 11, 12, its end at 13; the next
        // "XXX", sent from 11 on, waits for the line and arrives from 14 on.
        lengthen_case{"gains_fill_before_its_end_and_what_follows_waits", lengthen(2, 8, '.'), 11,
                      as_sent(XXX_END, 1) + as_sent("11111", 5) + as_sent("...", 10) + as_sent(std::string(1, '\0'), 13) +
                          as_sent(XXX_END, 14)},
        lengthen_case{"what_comes_once_the_line_is_free_arrives_as_sent", lengthen(2, 8, '.'), 30,
                      as_sent(XXX_END, 1) + as_sent("11111", 5) + as_sent("...", 10) + as_sent(std::string(1, '\0'), 13) +
                          as_sent(XXX_END, 30)},
        lengthen_case{"only_the_text_named", lengthen(1, 4, '1'), 11,
                      as_sent("XXX", 1) + as_sent("1", 4) + as_sent(std::string(1, '\0'), 5) +
                          as_sent(std::string("11111") + '\0', 6) + as_sent(XXX_END, 12)},
        lengthen_case{"a_longer_text_passes_as_it_is", lengthen(2, 3, '.'), 11,
                      as_sent(XXX_END + "11111" + '\0', 1) + as_sent(XXX_END, 11)}),
    [](const auto& row) { return std::string(row.param.name); });

struct text_case {
    const char* name;
    cable_fault fault;
    const char* text;
};
void PrintTo(const text_case& row, std::ostream* os) { *os << row.name; }

class cable_fault_text : public ::testing::TestWithParam<text_case> {};

// The left side is a std::string, so the comparison is by content and not by pointer.
TEST_P(cable_fault_text, names_every_parameter) { EXPECT_EQ(to_string(GetParam().fault), GetParam().text); }

cable_fault with_ppm(cable_fault f, std::uint32_t ppm) {
    f.probability_ppm = ppm;
    return f;
}

// Only the parameters that matter to the kind are printed: none for absent, just the direction for
// cut. The numbers in "at" appear when some were given, joined by '/', and byte values are in
// hexadecimal, so the fill '1' reads 0x31.
INSTANTIATE_TEST_SUITE_P(
    texts, cable_fault_text,
    ::testing::Values(text_case{"absent", fault(K::absent), "cable.absent"},
                      text_case{"cut", fault(K::cut, D::a_to_b), "cable.cut:direction=a_to_b"},
                      text_case{"flip", at(flip(3, D::both), {4, 9}),
                                "cable.flip_bit:direction=both,bit=3,probability_ppm=1000000,at=4/9"},
                      text_case{"replace", replace(0x41, D::b_to_a),
                                "cable.replace_byte:direction=b_to_a,value=0x41,probability_ppm=1000000"},
                      text_case{"drop", with_ppm(fault(K::drop), 1000),
                                "cable.drop:direction=both,probability_ppm=1000"},
                      text_case{"lengthen", lengthen(2, 96, '1'), "cable.lengthen:direction=a_to_b,text=2,length=96,fill=0x31"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
