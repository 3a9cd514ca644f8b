// The named faults: their text form and parser, and each fault doing what
// its name says to a card on a network with one healthy card beside it.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "faults/fault_text.h"
#include "sim/serial_cable.h"
#include "tests/sim/card_harness.h"

using namespace sim;

using namespace card_test;

namespace {

// ---- the text form ------------------------------------------------------

struct text_case {
    // Doubles as the test name's suffix in the INSTANTIATE calls below, so it must be unique
    // within its table and made of letters, digits and underscores.
    const char* name;
    const char* text;
    const char* expected; // the canonical text, or the error
};
// googletest finds this by argument lookup and prints the row's name when a case fails. Without it
// the row would be shown as the raw bytes of three pointers.
void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

class FaultTextAccepted : public ::testing::TestWithParam<text_case> {};

// Each row starts from an empty set, so one accepted text must leave exactly one entry. The
// ASSERTs stop the test before texts[0] is read from an empty list. The last check feeds the
// canonical text back in: it must be a fixed point, or the same fault could be written in two
// canonical ways.
TEST_P(FaultTextAccepted, GivesItsCanonicalForm) {
    const text_case& c = GetParam();
    fault_set set;
    ASSERT_EQ(fault_add(set, c.text), "") << "for " << c.text;
    ASSERT_EQ(set.texts.size(), 1u);
    EXPECT_EQ(set.texts[0], c.expected);
    EXPECT_EQ(fault_canonical(set.texts[0]), set.texts[0]) << "the canonical form does not read back as itself";
}

// The canonical form puts parameters in one fixed order whatever order they came in, fills in
// defaults and settles the notation: 291 becomes 0x123, 7 as a status becomes 0x07, 5 as a buffer
// address becomes 0x005, and .000001 becomes 0.000001. Blanks around names, values and the whole
// text are dropped. A change to a default or to a number's width shows up here as a changed
// expected text.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTextAccepted,
    ::testing::Values(
        text_case{"all_parameters", "buffer.stuck_bit:address=0x123,bit=3,value=1",
                  "buffer.stuck_bit:address=0x123,bit=3,value=1"},
        text_case{"any_order_and_decimal", "buffer.stuck_bit:bit=3,value=1,address=291",
                  "buffer.stuck_bit:address=0x123,bit=3,value=1"},
        text_case{"blanks_around", "  cpu.stuck_bit: bit = 7 , value=1 ", "cpu.stuck_bit:address=0xE1,bit=7,value=1"},
        text_case{"defaults_filled_in", "network.lose_frame:kind=message,index=2",
                  "network.lose_frame:kind=message,index=2,probability=1,direction=out"},
        text_case{"probability", "network.corrupt_frame:probability=0.25,byte=3",
                  "network.corrupt_frame:kind=any,index=0,probability=0.25,direction=out,field=data,byte=3,xor=0x01"},
        text_case{"probability_smallest", "network.lose_frame:probability=.000001",
                  "network.lose_frame:kind=any,index=0,probability=0.000001,direction=out"},
        text_case{"no_parameters", "firmware.never_ready", "firmware.never_ready"},
        text_case{"any_word", "firmware.never_answers", "firmware.never_answers:command=any"},
        text_case{"byte_in_two_digits", "socket.open_fails:id=0xA0,status=7", "socket.open_fails:id=0xA0,status=0x07"},
        text_case{"address_in_three_digits", "buffer.coupling:aggressor=5,victim=0x6,bit=0",
                  "buffer.coupling:aggressor=0x005,victim=0x006,bit=0,trigger=write,effect=invert"},
        text_case{"cable_fault", "link.flip_bit:bit=3,index=4", "link.flip_bit:direction=both,bit=3,index=4,probability=1"},
        text_case{"cable_lengthen", "link.lengthen:direction=a_to_b,text=2,length=96",
                  "link.lengthen:direction=a_to_b,text=2,length=96,fill=0x2E"},
        text_case{"frame_shortened", "network.shorten_frame:kind=message,keep=20",
                  "network.shorten_frame:kind=message,index=0,probability=1,direction=out,keep=20"},
        text_case{"transmit_status", "firmware.transmit_status:value=128", "firmware.transmit_status:value=0x80"},
        text_case{"switch_high_bits", "switches.high_bits:bits=0xC0", "switches.high_bits:bits=0xC0"},
        text_case{"machine", "machine.type:value=2", "machine.type:value=2"}),
    [](const auto& row) { return std::string(row.param.name); });

class FaultTextRefused : public ::testing::TestWithParam<text_case> {};

// A refused text must leave the set as it was: neither the text list nor the card's stuck bits may
// hold anything, even when the earlier parameters of the text were good. fault_check, which takes
// no set, must give word for word the same error as fault_add.
TEST_P(FaultTextRefused, SaysWhatIsWrongAndAddsNothing) {
    const text_case& c = GetParam();
    fault_set set;
    EXPECT_EQ(fault_add(set, c.text), c.expected) << "for " << c.text;
    EXPECT_TRUE(set.texts.empty());
    EXPECT_TRUE(set.card.buffer.stuck_bits.empty());
    EXPECT_EQ(fault_check(c.text), c.expected);
}

// The messages quote the value as it was typed, not as it was parsed. The sign rows matter because
// "-0" and "0x-0" come to 0, which lies in range, so a range check alone would let them through.
// The two switch bit rows fail at different checks: 0x20 is below the range 0x40-0xC0, while 0x41
// lies inside it but has a bit among the six switches.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTextRefused,
    ::testing::Values(
        text_case{"empty", "  ", "the fault is empty"},
        text_case{"unknown_name", "buffer.stuk_bit:address=1",
                  "unknown fault \"buffer.stuk_bit\" (did you mean \"buffer.stuck_bit\"? 'testbench faults' lists every fault)"},
        text_case{"address_out_of_range", "buffer.stuck_bit:address=0x1000,bit=3,value=1",
                  "buffer.stuck_bit: address must be 0x000-0xFFF, not \"0x1000\""},
        text_case{"bit_out_of_range", "buffer.stuck_bit:address=0x123,bit=9,value=1",
                  "buffer.stuck_bit: bit must be 0-7, not \"9\""},
        text_case{"not_a_number", "buffer.stuck_bit:address=0x12G,bit=1,value=1",
                  "buffer.stuck_bit: address must be 0x000-0xFFF, not \"0x12G\""},
        text_case{"minus_zero", "buffer.stuck_bit:address=-0,bit=3,value=1",
                  "buffer.stuck_bit: address must be 0x000-0xFFF, not \"-0\""},
        text_case{"sign_after_hex_prefix", "buffer.stuck_bit:address=0x123,bit=0x-0,value=1",
                  "buffer.stuck_bit: bit must be 0-7, not \"0x-0\""},
        text_case{"plus_sign", "buffer.stuck_bit:address=+5,bit=3,value=1",
                  "buffer.stuck_bit: address must be 0x000-0xFFF, not \"+5\""},
        text_case{"missing_parameter", "buffer.stuck_bit:address=0x123,bit=3",
                  "buffer.stuck_bit: missing parameter \"value\""},
        text_case{"given_twice", "buffer.stuck_bit:address=0x123,bit=3,value=1,bit=4",
                  "buffer.stuck_bit: bit is given twice"},
        text_case{"unknown_parameter", "buffer.stuck_bit:adress=0x123",
                  "buffer.stuck_bit: unknown parameter \"adress\", did you mean \"address\"? (it takes address, bit, value)"},
        text_case{"no_value", "buffer.stuck_bit:address", "buffer.stuck_bit: \"address\" is not parameter=value"},
        text_case{"nothing_after_colon", "buffer.stuck_bit:", "buffer.stuck_bit: \"\" is not parameter=value"},
        text_case{"parameters_where_none_are_taken", "firmware.never_ready:now=1", "firmware.never_ready takes no parameters"},
        text_case{"same_line_twice", "buffer.address_short:a=4,b=4", "buffer.address_short: a and b must be two different lines"},
        text_case{"probability_above_one", "network.lose_frame:probability=1.5",
                  "network.lose_frame: probability must be 0 to 1, not \"1.5\""},
        text_case{"probability_too_fine", "network.lose_frame:probability=0.0000001",
                  "network.lose_frame: probability takes at most six digits after the point (0.000001 is the finest step), not \"0.0000001\""},
        text_case{"unknown_word", "network.lose_frame:kind=frame",
                  "network.lose_frame: kind must be any|poll|poll_answer|message|ack|nak, not \"frame\""},
        text_case{"open_status_that_opens", "socket.open_fails:status=0xFE",
                  "socket.open_fails: status 0xFE would open the socket"},
        text_case{"cpu_address_outside_ram", "cpu.stuck_bit:address=0x40,bit=1,value=1",
                  "cpu.stuck_bit: address must be 0x80-0xFF, not \"0x40\""},
        text_case{"switch_zero", "switches.stuck:switch=0,position=up", "switches.stuck: switch must be 1-6, not \"0\""},
        text_case{"switch_bits_among_the_switches", "switches.high_bits:bits=0x41",
                  "switches.high_bits: bits must lie above the six switches (0x40, 0x80 or 0xC0)"},
        text_case{"switch_bits_below_64", "switches.high_bits:bits=0x20",
                  "switches.high_bits: bits must be 0x40-0xC0, not \"0x20\""},
        text_case{"lengthened_to_nothing", "link.lengthen:text=1,length=0",
                  "link.lengthen: length must be 1-4096, not \"0\""},
        text_case{"lengthened_with_the_end", "link.lengthen:text=1,length=9,fill=0",
                  "link.lengthen: fill must be 0x01-0xFF, not \"0\""}),
    [](const auto& row) { return std::string(row.param.name); });

// Walks the catalog rather than a list of its own, so a fault added there is covered here without
// a change to the test.
TEST(FaultCatalog, ListsEveryFaultWithItsParameters) {
    const std::string text = fault_catalog_text();
    for (const fault_info& f : fault_catalog()) {
        // The two blanks after the name end it. Without them "firmware.identity" would be found
        // inside "firmware.identity_stale" and a missing entry would go unnoticed.
        EXPECT_NE(text.find(std::string(f.name) + "  "), std::string::npos) << f.name << " is not in the listing";
        EXPECT_FALSE(f.description.empty()) << f.name;
        // The indent and the "=" enclose the parameter's name, so a short one such as "a" cannot
        // match the tail of a longer name.
        for (const fault_param_info& p : f.params)
            EXPECT_NE(text.find("    " + std::string(p.name) + "=" + p.values), std::string::npos)
                << f.name << " lists no parameter " << p.name;
    }
    // One line spelled out in full pins the layout: four blanks, name=range, two blanks, the
    // description, a line end.
    EXPECT_NE(text.find("    address=0x000-0xFFF  buffer address of the cell\n"), std::string::npos) << text;
}

// The typed ranges a machine reads (testbench faults --json) are the ones
// the text is checked against: each end taken, one past it refused, every
// word taken and another refused. The other parameters keep their defaults
// (or their lowest value); only a complaint about the parameter itself counts.
TEST(FaultCatalog, TypedRangesAreTheOnesTheTextIsCheckedAgainst) {
    for (const fault_info& f : fault_catalog()) {
        for (const fault_param_info& p : f.params) {
            // Builds a full text for the fault with the parameter under test set to the value and
            // the others set to something acceptable. For b of buffer.address_short and the value
            // 11 it gives "buffer.address_short:a=0,b=11,wire=and".
            const auto text_with = [&](const std::string& value) {
                std::string text = std::string(f.name) + ":";
                for (const fault_param_info& o : f.params) {
                    // In order of choice: the value under test, the parameter's default, the first
                    // word of its list, its lowest number. Required parameters have an empty
                    // fallback and so reach the last two.
                    std::string v = o.name == p.name ? value
                                    : !o.fallback.empty() ? std::string(o.fallback)
                                    : o.kind == "word"    ? std::string(o.words.front())
                                                          : std::to_string(o.min);
                    text += std::string(o.name) + "=" + v + ",";
                }
                // Drops the comma after the last parameter, which would otherwise leave an empty
                // one at the end. A fault without parameters never gets here, as the loop over its
                // parameters does not run, so the character removed is a comma and not the colon.
                text.pop_back();
                return text;
            };
            // The leading colon and blank are needed. With a and b both at 0, buffer.address_short
            // answers "a and b must be two different lines", which contains "b must be " but not
            // ": b must be ", and so is not counted against the range of b.
            const std::string complaint = ": " + std::string(p.name) + " must be ";
            const auto takes = [&](const std::string& value) {
                const std::string e = fault_check(text_with(value));
                // Looks for the two wordings of a range complaint, "must be" and "holds". Other
                // errors count as taken, since the filled-in values may clash with one another
                // without the range being wrong.
                return e.find(complaint) == std::string::npos && e.find(": " + std::string(p.name) + " holds") == std::string::npos;
            };
            const std::string where = std::string(f.name) + " " + std::string(p.name) + " (" + p.values + ")";
            if (p.kind == "word") {
                ASSERT_FALSE(p.words.empty()) << where;
                for (std::string_view w : p.words)
                    EXPECT_TRUE(takes(std::string(w))) << where << " refuses " << w;
                EXPECT_FALSE(takes("no_such_word")) << where;
                // A word has a list in place of a min and max, so the number checks below do not
                // apply to it.
                continue;
            }
            // Stops on a kind that is none of the three handled here, so a new kind needs its own
            // checks before this test passes.
            ASSERT_TRUE(p.kind == "number" || p.kind == "probability") << where << ": kind " << p.kind;
            ASSERT_LE(p.min, p.max) << where;
            EXPECT_TRUE(takes(std::to_string(p.min))) << where << " refuses its min";
            EXPECT_TRUE(takes(std::to_string(p.max))) << where << " refuses its max";
            // Characters are appended, not added: a max of 7 is tried as "70" and 11 as "110". A
            // probability's max of 1 becomes "1.5", as "10" would not try a fraction past the end.
            EXPECT_FALSE(takes(std::to_string(p.max) + (p.kind == "probability" ? ".5" : "0"))) << where << " takes past its max";
            // A range that starts at 0 has no lower neighbour without a sign, and signs are
            // refused in a test of their own above. A switch, 1-6, is tried with 0.
            if (p.min > 0) {
                EXPECT_FALSE(takes(std::to_string(p.min - 1))) << where << " takes below its min";
            }
            // Holds in both directions: a parameter marked as taking "any" must accept it, and one
            // not marked must refuse it with a complaint about that parameter.
            EXPECT_EQ(takes("any"), p.any) << where;
        }
    }
}

// ---- each fault doing what its name says --------------------------------

constexpr std::uint8_t NEAR = 0x2A; // the card with the faults
// Must differ from NEAR, as the two cards share one medium and are told apart by address. The
// destination_changed row also relies on the value: 0x01 with bit 0x02 flipped is 0x03, where no
// card sits.
constexpr std::uint8_t FAR = 0x01;  // a healthy card

// Members are built in the order declared, and the order counts: the bench must exist before cards
// are added to it, the faults must be parsed before the near card's configuration is made from
// them, and near_card refers to the first card added. The interrupt callback holds this object's
// address, so a world must not be copied or moved.
struct world {
    bench b;
    fault_set faults;
    host near;
    host far;
    card& near_card;
    std::vector<std::pair<vtime, bool>> irq_edges;

    // The near card is added first and so is b.cards[0]; the far one is b.cards[1], which a
    // Network row relies on. The near card is then placed on the medium in the body, where its
    // medium faults can be handed over. The seed goes to the near card alone.
    explicit world(const std::vector<const char*>& texts, std::uint64_t seed = 1)
        : faults(parse(texts)), near(b.add(config(faults, seed), false)), far(b.add(bench::at_address(FAR))),
          near_card(*b.cards[0]) {
        b.medium.place(near_card, b.clock, b.trace, faults.medium);
        // Each call of the line's callback is kept with its time and level, so one interrupt pulse
        // appears as two entries and a silent line as an empty list.
        near_card.irq().connect([this](bool high) { irq_edges.emplace_back(b.clock.now(), high); });
    }
    // Static because it runs in the initializer list, before the rest of the object exists. It
    // uses EXPECT and not ASSERT because ASSERT returns without a value and cannot stand in a
    // function that returns one; a bad text is reported and the remaining ones are still parsed.
    static fault_set parse(const std::vector<const char*>& texts) {
        fault_set set;
        for (const char* t : texts)
            EXPECT_EQ(fault_add(set, t), "") << t;
        return set;
    }
    // Carries over just the card's part of the faults. The medium part is given to medium.place in
    // the constructor, the cable part is used by through_cable, and the machine type is read
    // straight from the set.
    static card_config config(const fault_set& set, std::uint64_t seed) {
        card_config c = bench::at_address(NEAR, set.card);
        c.seed = seed;
        return c;
    }
};

// The buffer checks of the slave, through the data port: the two data
// patterns, and the pair-index address pattern. True when they pass.
bool data_check(host& h) {
    // The two patterns are complements, 10100101 and 01011010, so each bit of each cell has to
    // hold both a 1 and a 0. The buffer is filled completely before it is read back, which relies
    // on the data port stepping the address by itself. With the same byte in all cells, a write
    // that lands at a wrong address goes unseen; address_check is there for that. Both checks
    // overwrite the buffer.
    for (std::uint8_t p : {std::uint8_t{0xA5}, std::uint8_t{0x5A}}) {
        h.set_address(0);
        for (int i = 0; i < 4096; ++i)
            h.out(DATA, p);
        h.set_address(0);
        for (int i = 0; i < 4096; ++i)
            if (h.in(DATA) != p)
                return false;
    }
    return true;
}
// Each pair of cells holds its own index, high byte first: pair 0x123 puts 0x01 at 0x246 and 0x23
// at 0x247. Two addresses that fall on the same cell then read back the later index for the
// earlier one. It is weaker on single bits, since a cell sees just one value here.
bool address_check(host& h) {
    h.set_address(0);
    for (int i = 0; i < 2048; ++i) {
        h.out(DATA, static_cast<std::uint8_t>(i >> 8));
        h.out(DATA, static_cast<std::uint8_t>(i & 0xFF));
    }
    h.set_address(0);
    // The || fixes the order of the two reads, high byte then low, as the port steps on with each.
    // When the first differs the second is skipped, which does no harm because the check ends
    // there.
    for (int i = 0; i < 2048; ++i)
        if (h.in(DATA) != (i >> 8) || h.in(DATA) != (i & 0xFF))
            return false;
    return true;
}

// One row of the behaviour tables: the faults to load into a fresh world and what must then be
// seen. The check takes the world by plain reference because it drives the cards and changes their
// state.
struct fault_case {
    const char* name;
    std::vector<const char*> faults;
    std::function<void(world&)> check;
};
void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class FaultActs : public ::testing::TestWithParam<fault_case> {};

// A new world is built for each row, so buffer contents, open sockets and interrupt edges do not
// carry over. After the check the card model must still be consistent: a fault may change what the
// card does, not break its own bookkeeping.
TEST_P(FaultActs, DoesWhatItsNameSays) {
    world w(GetParam().faults);
    GetParam().check(w);
    EXPECT_TRUE(w.near_card.consistent());
}

// A buffer fault: what a write and a read give, and whether each buffer check catches it.
std::function<void(world&)> buffer_row(std::uint16_t write_at, std::uint8_t value, std::uint16_t read_at,
                                       std::uint8_t expected, bool data_passes, bool address_passes) {
    // Captures by value, since the row is built when the tests are registered and run long after
    // the arguments are gone.
    return [=](world& w) {
        // The single write and read come before the two checks, which overwrite the whole buffer.
        // The data check runs first, so the address check starts on cells holding 0x5A.
        w.near.poke(write_at, {value});
        // Compared as hex text so that a failure prints the bytes in hex and not as characters or
        // decimals.
        EXPECT_EQ(hex2(w.near.byte_at(read_at)), hex2(expected))
            << "wrote " << hex2(value) << " at " << hex4(write_at) << ", read at " << hex4(read_at);
        EXPECT_EQ(data_check(w.near), data_passes) << "data check";
        EXPECT_EQ(address_check(w.near), address_passes) << "address check";
    };
}

// The bytes one direction of the cable lets through of "ABCD", as the faults say.
std::string through_cable(const world& w, cable_direction d) {
    // A new filter for each call, so a character index counts from the "A" of this text, whatever
    // was sent before. pass may change the character in place, and its result says whether the
    // character comes out at all.
    cable_filter filter(w.faults.cable, d, 1);
    std::string out;
    for (char ch : std::string("ABCD")) {
        auto c = static_cast<std::uint8_t>(ch);
        if (filter.pass(c))
            out += static_cast<char>(c);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Buffer, FaultActs,
    ::testing::Values(
        fault_case{"stuck_at_1", {"buffer.stuck_bit:address=0x123,bit=3,value=1"}, buffer_row(0x123, 0x00, 0x123, 0x08, false, false)},
        fault_case{"stuck_at_0", {"buffer.stuck_bit:address=0x123,bit=3,value=0"}, buffer_row(0x123, 0xFF, 0x123, 0xF7, false, true)},
        fault_case{"stuck_bit_leaves_its_neighbours", {"buffer.stuck_bit:address=0x123,bit=3,value=1"},
                   buffer_row(0x124, 0x00, 0x124, 0x00, false, false)},
        fault_case{"bit_cannot_rise", {"buffer.no_rise:address=0x200,bit=0"}, buffer_row(0x200, 0xFF, 0x200, 0xFE, false, false)},
        fault_case{"bit_cannot_fall",
                   {"buffer.no_fall:address=0x200,bit=7"},
                   [](world& w) {
                       // Bit 7 has to be raised first, as a bit that cannot fall shows nothing
                       // while it is 0. The next write tries to clear it and it stays.
                       w.near.poke(0x200, {0x80, 0x00});
                       w.near.poke(0x200, {0x00});
                       EXPECT_EQ(hex2(w.near.byte_at(0x200)), "0x80");
                       // The 0xA5 pass succeeds, having bit 7 set. The 0x5A pass then needs it
                       // clear and reads 0xDA.
                       EXPECT_FALSE(data_check(w.near));
                   }},
        fault_case{"address_line_stuck_at_0", {"buffer.address_stuck:line=11,value=0"},
                   buffer_row(0x800, 0x5A, 0x000, 0x5A, true, false)},
        fault_case{"address_line_stuck_at_1", {"buffer.address_stuck:line=0,value=1"},
                   buffer_row(0x010, 0x5A, 0x011, 0x5A, true, false)},
        fault_case{"address_lines_shorted_wired_and", {"buffer.address_short:a=4,b=9"},
                   buffer_row(0x010, 0x77, 0x000, 0x77, true, false)},
        fault_case{"address_lines_shorted_wired_or", {"buffer.address_short:a=4,b=9,wire=or"},
                   buffer_row(0x010, 0x77, 0x210, 0x77, true, false)},
        // D3 and D4 are equal in both data patterns (0xA5, 0x5A): only the address pattern sees them.
        fault_case{"data_lines_shorted_wired_and", {"buffer.data_short:a=3,b=4"},
                   buffer_row(0x300, 0x08, 0x300, 0x00, true, false)},
        fault_case{"data_lines_shorted_wired_or", {"buffer.data_short:a=3,b=4,wire=or"},
                   buffer_row(0x300, 0x08, 0x300, 0x18, true, false)},
        fault_case{"data_lines_shorted_agree_on_equal_bits", {"buffer.data_short:a=3,b=4"},
                   buffer_row(0x300, 0x18, 0x300, 0x18, true, false)},
        fault_case{"data_lines_that_differ_in_the_patterns", {"buffer.data_short:a=0,b=1"},
                   buffer_row(0x300, 0x01, 0x300, 0x00, false, false)},
        fault_case{"coupling_write_inverts",
                   {"buffer.coupling:aggressor=0x200,victim=0x100,bit=2"},
                   [](world& w) {
                       // Clears the victim first, so that the bit seen afterwards comes from the
                       // aggressor alone.
                       w.near.poke(0x100, {0x00});
                       w.near.poke(0x200, {0x33});
                       EXPECT_EQ(hex2(w.near.byte_at(0x100)), "0x04") << "after one write to the aggressor";
                       // The default trigger is the write itself, not a change of content, so
                       // writing 0x33 over 0x33 inverts bit 2 again and brings it back to 0.
                       w.near.poke(0x200, {0x33});
                       EXPECT_EQ(hex2(w.near.byte_at(0x100)), "0x00") << "after a second, same write";
                       // The check writes upwards, so the victim at 0x100 already holds its final
                       // byte when the write to 0x200 flips it. In the next row the victim lies
                       // above the aggressor and is written again after being flipped, which hides
                       // the fault from both checks.
                       EXPECT_FALSE(address_check(w.near)) << "the victim lies below its aggressor";
                   }},
        fault_case{"coupling_to_a_cell_written_later_escapes_the_checks",
                   {"buffer.coupling:aggressor=0x100,victim=0x200,bit=2"},
                   buffer_row(0x100, 0x33, 0x200, 0x04, true, true)},
        fault_case{"coupling_on_change_sets",
                   {"buffer.coupling:aggressor=0x100,victim=0x200,bit=6,trigger=change,effect=set"},
                   [](world& w) {
                       // The cell already holds 0, so this write changes nothing and must not set
                       // the victim's bit. The next one, 0 to 1, must.
                       w.near.poke(0x100, {0x00});
                       EXPECT_EQ(hex2(w.near.byte_at(0x200)), "0x00") << "a write that changes nothing";
                       w.near.poke(0x100, {0x01});
                       EXPECT_EQ(hex2(w.near.byte_at(0x200)), "0x40") << "a write that changes the aggressor";
                   }}),
    [](const auto& row) { return std::string(row.param.name); });

// The fault texts leave out the address, which then defaults to 0xE1; hence the reads and writes
// of that cell.
INSTANTIATE_TEST_SUITE_P(
    CardProcessor, FaultActs,
    ::testing::Values(
        fault_case{"ram_bit_stuck_at_1",
                   {"cpu.stuck_bit:bit=7,value=1"},
                   [](world& w) {
                       // The write is answered with 0x00 even though the cell keeps bit 7. The
                       // fault is seen only by reading the cell back.
                       EXPECT_EQ(w.near.write_memory(0xE1, 0x00), 0x00);
                       EXPECT_EQ(w.near.read_memory(0xE1), 0x80);
                   }},
        fault_case{"ram_bit_cannot_fall",
                   {"cpu.no_fall:bit=7", "cpu.initial:value=0x80"},
                   [](world& w) {
                       // The second fault starts the cell at 0x80, so bit 7 is already up when the
                       // first keeps it from falling. Writing 0x05 then leaves 0x05 with 0x80 on
                       // top, 0x85.
                       EXPECT_EQ(w.near.read_memory(0xE1), 0x80) << "power-on content";
                       w.near.write_memory(0xE1, 0x05);
                       EXPECT_EQ(w.near.read_memory(0xE1), 0x85);
                   }},
        fault_case{"ram_bit_cannot_rise",
                   {"cpu.no_rise:bit=0"},
                   [](world& w) {
                       w.near.write_memory(0xE1, 0x01);
                       EXPECT_EQ(w.near.read_memory(0xE1), 0x00);
                   }},
        fault_case{"ram_holding_0xFF",
                   {"cpu.initial:value=0xFF"},
                   [](world& w) {
                       // The host takes 0xFF for an answer still pending, so a cell holding it
                       // gives -1, the same as no answer. The write and second read show that the
                       // card goes on taking commands.
                       EXPECT_EQ(w.near.read_memory(0xE1), -1) << "0xFF cannot be answered";
                       w.near.write_memory(0xE1, 0x12);
                       EXPECT_EQ(w.near.read_memory(0xE1), 0x12);
                   }},
        fault_case{"other_ram_cells_unaffected", {"cpu.stuck_bit:bit=7,value=1"},
                   [](world& w) {
                       w.near.write_memory(0xE2, 0x00);
                       EXPECT_EQ(w.near.read_memory(0xE2), 0x00);
                   }},
        fault_case{"version_byte_0xFF", {"cpu.version"}, [](world& w) { EXPECT_EQ(w.near.read_memory(0xF800), -1); }},
        fault_case{"version_byte_other", {"cpu.version:value=0x1F"},
                   [](world& w) { EXPECT_EQ(w.near.read_memory(0xF800), 0x1F); }}),
    [](const auto& row) { return std::string(row.param.name); });

// The host calls tell two failures apart: -2 when the card does not take the doorbell, -1 when the
// command is taken but no answer comes. Which of them a fault gives is part of what is tested.
INSTANTIATE_TEST_SUITE_P(
    Firmware, FaultActs,
    ::testing::Values(
        fault_case{"never_ready",
                   {"firmware.never_ready"},
                   [](world& w) {
                       EXPECT_FALSE(w.near.wait_ready());
                       EXPECT_EQ(w.near.identity(), -2) << "the doorbell was taken";
                   }},
        fault_case{"ready_for_the_first_doorbell_byte_only",
                   {"firmware.first_byte_only"},
                   [](world& w) {
                       EXPECT_EQ(w.near.identity(), -2) << "the doorbell was taken";
                       // The count separates this fault from never_ready, which gives the same -2
                       // from identity: here one byte was taken and the second was not.
                       EXPECT_EQ(w.near_card.state().doorbell_bytes, 1u) << "doorbell bytes taken";
                       EXPECT_FALSE(w.near.wait_ready());
                   }},
        fault_case{"never_answers",
                   {"firmware.never_answers"},
                   [](world& w) {
                       EXPECT_EQ(w.near.identity(), -1);
                       // Still -1 and not -2, so the card keeps accepting doorbell bytes after a
                       // command it left unanswered.
                       EXPECT_EQ(w.near.read_switches(), -1) << "the next command is taken and dropped too";
                   }},
        fault_case{"never_answers_one_command",
                   {"firmware.never_answers:command=0x08"},
                   [](world& w) {
                       // 0x08 is the command read_memory sends. identity uses another and is still
                       // answered.
                       EXPECT_EQ(w.near.read_memory(0xF800), -1);
                       EXPECT_EQ(w.near.identity(), NEAR);
                   }},
        fault_case{"identity_stale",
                   {"firmware.identity_stale"},
                   [](world& w) {
                       // The switches are moved after the card has started, because before that
                       // the identity and the switches agree and a stale identity could not be
                       // seen.
                       w.near_card.set_switches(0x3F);
                       EXPECT_EQ(w.near.read_switches(), 0x3F);
                       EXPECT_EQ(w.near.identity(), NEAR) << "identity followed the switches";
                   }},
        fault_case{"identity_fixed",
                   {"firmware.identity:value=5"},
                   [](world& w) {
                       EXPECT_EQ(w.near.identity(), 5);
                       EXPECT_EQ(w.near.read_switches(), NEAR);
                   }},
        fault_case{"switch_stuck_down",
                   {"switches.stuck:switch=1,position=down"},
                   [](world& w) {
                       // A switch that is down reads as 1, and switch 1 is bit 0: 0x10 with it
                       // held down gives 0x11. The far card's poll of 0x11 is answered, so the
                       // fault acts on the contacts and not just on the answer to the host.
                       w.near_card.set_switches(0x10);
                       EXPECT_EQ(w.near.read_switches(), 0x11);
                       EXPECT_EQ(w.far.poll(0x11), 0xC0) << "the station address is what the contacts give";
                   }},
        fault_case{"switch_stuck_up",
                   {"switches.stuck:switch=6,position=up"},
                   [](world& w) {
                       // Switch 6 is bit 5, so 0x3F with it held up reads 0x1F.
                       w.near_card.set_switches(0x3F);
                       EXPECT_EQ(w.near.read_switches(), 0x1F);
                   }},
        fault_case{"switch_answer_above_63",
                   {"switches.high_bits:bits=0x40"},
                   [](world& w) {
                       // The added bit 0x40 lies above the six switches and appears in the switch
                       // answer alone: 0x00 reads 0x40 and 0x3F reads 0x7F, while the identity and
                       // the station address stay at 0x3F.
                       w.near_card.set_switches(0x00);
                       EXPECT_EQ(w.near.read_switches(), 0x40) << "all six up";
                       w.near_card.set_switches(0x3F);
                       EXPECT_EQ(w.near.read_switches(), 0x7F) << "all six down";
                       EXPECT_EQ(w.near.identity(), 0x3F) << "the identity is the switches alone";
                       EXPECT_EQ(w.far.poll(0x3F), 0xC0) << "so is the station address";
                   }},
        fault_case{"transmit_status_forced",
                   {"firmware.transmit_status:value=0x80"},
                   [](world& w) {
                       // 0xFE is the status of a socket that was opened. The receiver has to be
                       // listening, or the message could not arrive and the row would prove
                       // nothing about the forced status.
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x80) << "status";
                       EXPECT_EQ(w.far.message(1), "abc") << "the message went all the same";
                   }},
        fault_case{"transmit_status_that_reads_as_pending",
                   {"firmware.transmit_status:value=0xFF"},
                   [](world& w) {
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       // The forced status is the pending value itself, so the host waits in vain
                       // and gives -1 although the message was delivered.
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), -1) << "0xFF cannot be answered";
                       EXPECT_EQ(w.far.message(1), "abc");
                   }},
        fault_case{"switch_read_fails",
                   {"switches.read_fails"},
                   [](world& w) {
                       EXPECT_EQ(w.near.read_switches(), -1);
                       EXPECT_EQ(w.near.identity(), NEAR);
                   }}),
    [](const auto& row) { return std::string(row.param.name); });

// Transmit gives 0x00 for a message acknowledged at once, 0x01 after one repeat and 0x83 when it
// was not delivered. Poll gives 0xC0 when the station answers and 0x01 when it does not. The
// faults sit on the near card and, unless a row says otherwise, act on frames it sends, so the
// rows choose the sender to match.
INSTANTIATE_TEST_SUITE_P(
    Network, FaultActs,
    ::testing::Values(
        fault_case{"first_message_lost_is_sent_again",
                   {"network.lose_frame:kind=message,index=1"},
                   [](world& w) {
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       // index=1 hits the first message frame alone, so the repeat gets through.
                       // Without an index, as in every_message_lost, the repeats are lost as well
                       // and the status is 0x83.
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x01) << "status: one repeat";
                       EXPECT_EQ(w.far.message(1), "abc");
                   }},
        fault_case{"lost_ack_gives_no_second_delivery",
                   {"network.lose_frame:kind=ack,index=1"},
                   [](world& w) {
                       // The near card receives here, since the ack to be lost is the one it
                       // sends. The far card, hearing none, sends the message again; the near card
                       // must acknowledge the repeat without delivering it a second time or
                       // raising another interrupt.
                       ASSERT_EQ(w.near.open_socket(1), 0xFE);
                       EXPECT_EQ(w.far.transmit(NEAR, 1, "abc"), 0x01) << "status: one repeat";
                       EXPECT_EQ(w.near_card.network_part().state().deliveries, 1u);
                       EXPECT_EQ(w.irq_edges.size(), 2u) << "one pulse";
                   }},
        fault_case{"every_message_lost",
                   {"network.lose_frame:kind=message"},
                   [](world& w) {
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x83);
                   }},
        fault_case{"poll_lost", {"network.lose_frame:kind=poll"}, [](world& w) { EXPECT_EQ(w.near.poll(FAR), 0x01); }},
        fault_case{"poll_answer_lost_coming_in",
                   {"network.lose_frame:kind=poll_answer,direction=in"},
                   [](world& w) {
                       EXPECT_EQ(w.near.poll(FAR), 0x01);
                       // Shows where the answer was lost: the far card did send it, and it went
                       // missing on its way into the near card.
                       EXPECT_EQ(w.b.cards[1]->network_part().state().frames_sent, 1u) << "the far card answered";
                       EXPECT_EQ(w.far.poll(NEAR), 0xC0) << "answers the near card sends are not lost";
                   }},
        fault_case{"never_with_probability_0",
                   {"network.lose_frame:probability=0"},
                   [](world& w) { EXPECT_EQ(w.near.poll(FAR), 0xC0); }},
        fault_case{"message_byte_changed",
                   {"network.corrupt_frame:kind=message,byte=0,xor=0x20"},
                   [](world& w) {
                       // Byte 0 is 'a', 0x61, and with 0x20 flipped it becomes 0x41, 'A'. The
                       // status stays 0x00, so neither card notices the change and nothing is sent
                       // again.
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x00);
                       EXPECT_EQ(w.far.message(1), "Abc");
                   }},
        fault_case{"byte_past_the_message_changes_nothing",
                   {"network.corrupt_frame:kind=message,byte=3"},
                   [](world& w) {
                       // The message has bytes 0 to 2, so byte 3 is the first one past its end.
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x00);
                       EXPECT_EQ(w.far.message(1), "abc");
                   }},
        fault_case{"message_cut_short",
                   {"network.shorten_frame:kind=message,keep=2"},
                   [](world& w) {
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x00) << "acknowledged";
                       // The receiver gets two bytes while the sender is told that all went well;
                       // only the content shows the loss.
                       EXPECT_EQ(w.far.message(1), "ab");
                   }},
        fault_case{"shorter_message_passes_whole",
                   {"network.shorten_frame:kind=message,keep=3"},
                   [](world& w) {
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x00);
                       EXPECT_EQ(w.far.message(1), "abc");
                   }},
        fault_case{"destination_changed",
                   {"network.corrupt_frame:kind=message,field=to,xor=0x02"},
                   [](world& w) {
                       // The frame goes to 0x03 instead of 0x01. No station there acknowledges it,
                       // so the transmit ends as undelivered although the far socket is open.
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x83);
                   }},
        fault_case{"transmit_fails",
                   {"network.transmit_fails"},
                   [](world& w) {
                       ASSERT_EQ(w.far.open_socket(1), 0xFE);
                       EXPECT_EQ(w.near.transmit(FAR, 1, "abc"), 0x83);
                       // The status is the same as when every message is lost on the way. The
                       // empty medium tells the two apart: here no frame was sent at all.
                       EXPECT_EQ(w.b.medium.frames(), 0u) << "a message frame left the card";
                       EXPECT_EQ(w.near.poll(FAR), 0xC0) << "polls still go";
                   }},
        fault_case{"station_absent",
                   {"network.absent"},
                   [](world& w) {
                       EXPECT_EQ(w.far.poll(NEAR), 0x01);
                       EXPECT_EQ(w.near.poll(FAR), 0x01);
                   }},
        fault_case{"extra_station",
                   {"network.extra_station:address=7"},
                   [](world& w) {
                       // No card of the bench sits at address 7, yet both cards get an answer from
                       // it. The real far card must still answer as well.
                       EXPECT_EQ(w.near.poll(7), 0xC0);
                       EXPECT_EQ(w.far.poll(7), 0xC0);
                       EXPECT_EQ(w.near.poll(FAR), 0xC0);
                   }},
        fault_case{"socket_cannot_be_opened",
                   {"socket.open_fails:id=0x90"},
                   [](world& w) {
                       // Socket 2 has the id 0x90 and socket 1 the id 0x80, so the fault must hit
                       // the first open and leave the second alone.
                       EXPECT_EQ(w.near.open_socket(2), 0x01);
                       EXPECT_EQ(w.near.open_socket(1), 0xFE) << "another socket";
                       // A transmit status of 0x80 or more means the message was not delivered,
                       // which confirms from the sender's side that no socket was listening.
                       EXPECT_GE(w.far.transmit(NEAR, 2, "abc"), 0x80) << "the socket was opened after all";
                   }},
        fault_case{"no_socket_can_be_opened",
                   {"socket.open_fails:status=0x07"},
                   [](world& w) { EXPECT_EQ(w.near.open_socket(4), 0x07); }},
        fault_case{"socket_never_delivers",
                   {"socket.never_delivers:id=0x80"},
                   [](world& w) {
                       ASSERT_EQ(w.near.open_socket(1), 0xFE);
                       EXPECT_EQ(w.far.transmit(NEAR, 1, "abc"), 0x00) << "the message was acknowledged";
                       // The state byte still holds the 0xFE of an open, waiting socket. After a
                       // delivery it is 0x00, as the irq.dead row shows.
                       EXPECT_EQ(w.near.byte_at(0x050), 0xFE) << "socket 1's state";
                       EXPECT_TRUE(w.irq_edges.empty());
                   }},
        fault_case{"interrupt_line_dead",
                   {"irq.dead"},
                   [](world& w) {
                       ASSERT_EQ(w.near.open_socket(1), 0xFE);
                       EXPECT_EQ(w.far.transmit(NEAR, 1, "abc"), 0x00);
                       // Checked together with the empty edge list: the message is in the buffer
                       // and just the signal is missing, the reverse of a socket that never
                       // delivers.
                       EXPECT_EQ(w.near.byte_at(0x050), 0x00) << "the message was delivered";
                       EXPECT_TRUE(w.irq_edges.empty()) << "the line moved";
                   }}),
    [](const auto& row) { return std::string(row.param.name); });

// The characters of "ABCD" are counted from 1, so index=2 is 'B': 0x42 with bit 5 flipped is 0x62,
// 'b'. Replacing index 3 by 0x3F gives '?'. Faults without a direction act both ways; those with
// one are also tried the other way, where the text must come through whole.
INSTANTIATE_TEST_SUITE_P(
    LinkAndMachine, FaultActs,
    ::testing::Values(
        fault_case{"cable_absent",
                   {"link.absent"},
                   [](world& w) {
                       EXPECT_EQ(through_cable(w, cable_direction::a_to_b), "");
                       EXPECT_EQ(through_cable(w, cable_direction::b_to_a), "");
                   }},
        fault_case{"cable_cut_one_way",
                   {"link.cut:direction=a_to_b"},
                   [](world& w) {
                       EXPECT_EQ(through_cable(w, cable_direction::a_to_b), "");
                       EXPECT_EQ(through_cable(w, cable_direction::b_to_a), "ABCD");
                   }},
        fault_case{"character_bit_flipped",
                   {"link.flip_bit:bit=5,index=2"},
                   [](world& w) { EXPECT_EQ(through_cable(w, cable_direction::b_to_a), "AbCD"); }},
        fault_case{"character_replaced",
                   {"link.replace_byte:direction=b_to_a,value=0x3F,index=3"},
                   [](world& w) {
                       EXPECT_EQ(through_cable(w, cable_direction::b_to_a), "AB?D");
                       EXPECT_EQ(through_cable(w, cable_direction::a_to_b), "ABCD");
                   }},
        fault_case{"character_dropped",
                   {"link.drop:index=1"},
                   [](world& w) { EXPECT_EQ(through_cable(w, cable_direction::a_to_b), "BCD"); }},
        fault_case{"machine_type",
                   {"machine.type:value=2"},
                   [](world& w) {
                       // Ends the row when no type was set, as reading an empty optional on the
                       // next line is undefined.
                       ASSERT_TRUE(w.faults.machine_type.has_value());
                       EXPECT_EQ(*w.faults.machine_type, 2);
                   }}),
    [](const auto& row) { return std::string(row.param.name); });

// Faults by chance repeat exactly under one seed, and hit only some frames.
TEST(FaultChance, SameSeedSamePolls) {
    // Each run builds a new world, so the seed is the only thing that differs between runs.
    auto run = [](std::uint64_t seed) {
        world w({"network.lose_frame:kind=poll,probability=0.5"}, seed);
        std::string answers;
        // Writes one character for each poll, 'P' answered and '-' lost, so a run can be compared
        // as a string and a failure shows which polls differ.
        for (int i = 0; i < 32; ++i)
            answers += w.near.poll(FAR) == 0xC0 ? 'P' : '-';
        return answers;
    };
    const std::string first = run(7);
    EXPECT_EQ(run(7), first) << "the same seed gave other losses";
    // Both outcomes must occur. With all polls answered or all lost, two runs would agree whatever
    // the seed did, and the comparison above would show nothing.
    EXPECT_NE(first.find('P'), std::string::npos) << first;
    EXPECT_NE(first.find('-'), std::string::npos) << first;
    // Shows that the seed reaches the draw at all; a fixed seed inside the card would pass the
    // checks above.
    EXPECT_NE(run(8), first) << "another seed gave the same losses";
}

} // namespace
