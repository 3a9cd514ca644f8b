// Tracing: off by default, per device and category, records in hex.
#include <gtest/gtest.h>

#include <string>

#include "sim/pic8259.h"
#include "sim/faults.h"
#include "sim/wires.h"
#include "sim/trace.h"
#include "tests/sim/trace_capture.h"

using namespace sim;

namespace {

// Checks the tracer from both ends: which records it lets through, and what the records say. The
// fixture hooks a capture onto a tracer that stamps records from its own scheduler, and its tests
// switch device and category pairs on and off, emit, and look at what arrived. The two tables need
// no tracer: they build events directly and pass them to the text function or to the range check.
// The last test dumps a controller state as text.
class trace_test : public ::testing::Test {
protected:
    // Attaching does not enable anything; the sink is in place from the start, so an empty capture
    // means the tracer held the record back.
    void SetUp() override { seen.attach(trace); }
    scheduler clock;
    // Holds the address of the scheduler above, which is why the clock is declared first: members
    // are built in that order.
    tracer trace{&clock};
    trace_capture seen;
};

// Walks the whole device by category grid, so a pair that started out enabled would be named in
// the failure message.
TEST_F(trace_test, nothing_is_recorded_until_enabled) {
    for (int d = 0; d < TRACE_DEVICE_COUNT; ++d)
        for (int c = 0; c < TRACE_CATEGORY_COUNT; ++c)
            ASSERT_FALSE(trace.on(static_cast<trace_device>(d), static_cast<trace_category>(c)))
                << trace_device_name(static_cast<trace_device>(d)) << " "
                << trace_category_name(static_cast<trace_category>(c));
    // A real emit as well as the flag queries: it shows that emit itself obeys the flags and does
    // not leave the test to its callers.
    trace.emit(trace_device::sio, trace_kind::sio_sent, 0x60, 0x41);
    EXPECT_TRUE(seen.events.empty());
}

// The steps build on each other: no flag is reset between them, so each block checks a pair that
// the earlier blocks left off.
TEST_F(trace_test, enabling_a_pair_a_category_or_a_device) {
    trace.enable(trace_device::sio, trace_category::link);
    EXPECT_TRUE(trace.on(trace_device::sio, trace_category::link));
    // The two neighbours of the enabled pair, same device with another category and same category
    // on another device, must stay off.
    EXPECT_FALSE(trace.on(trace_device::sio, trace_category::state));
    EXPECT_FALSE(trace.on(trace_device::card, trace_category::link));

    // Sets one category across devices; the controller and the processor stand for the rest.
    trace.enable_category(trace_category::irq);
    EXPECT_TRUE(trace.on(trace_device::pic, trace_category::irq));
    EXPECT_TRUE(trace.on(trace_device::cpu, trace_category::irq));

    trace.enable_device(trace_device::network);
    EXPECT_TRUE(trace.on(trace_device::network, trace_category::frame));
    EXPECT_TRUE(trace.on(trace_device::network, trace_category::fault));

    // The last argument switches the same pair off again. Nothing enabled in between covers the
    // sio's link category, so the pair really reads as off.
    trace.enable(trace_device::sio, trace_category::link, false);
    EXPECT_FALSE(trace.on(trace_device::sio, trace_category::link));
    // The network's frame category was still on from enabling the whole device, so this shows the
    // flag being cleared.
    trace.disable_all();
    EXPECT_FALSE(trace.on(trace_device::network, trace_category::frame));
}

TEST_F(trace_test, a_record_carries_time_device_its_kinds_category_port_value_and_arguments) {
    trace.enable(trace_device::pic, trace_category::irq);
    // Moves the clock to an uneven instant so that the stamp exercises the fraction: 1234567 ns is
    // printed as 1234.567us.
    clock.run_until(1234567);
    trace.emit(trace_device::pic, trace_kind::pic_request_masked, 0x20, 0x08, {.level = 3});
    trace.emit(trace_device::pic, trace_kind::pic_icw1, 0x20, 0x13); // state: not enabled
    // Two emits, one event: only the irq category of this device is on. An ASSERT, because the
    // lines below index the first element.
    ASSERT_EQ(seen.events.size(), 1u) << seen.all();
    EXPECT_EQ(seen.events[0].at, 1234567u);
    EXPECT_EQ(seen.events[0].device, trace_device::pic);
    // The category was never passed to emit; it follows from the kind.
    EXPECT_EQ(seen.events[0].category, trace_category::irq);
    EXPECT_EQ(seen.events[0].kind, trace_kind::pic_request_masked);
    EXPECT_EQ(seen.events[0].args.level, 3u);
    // Compares the complete line, padding included, so a changed column width fails here. The
    // value 0x08 is bit 3, and the name IR3 comes from the level argument.
    EXPECT_EQ(seen.lines[0], "     1234.567us pic      irq      0x0020 0x08 IR3 rises: request latched (masked)");
}

// Each record's message from its kind and fields, with the arguments in
// their places (the trace file and its digest carry these texts).
struct text_case {
    const char* name;
    // Only the kind, address, value and arguments matter here; the time is fixed at 0 by the
    // helper below.
    trace_event event;
    const char* text;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of the struct's raw
// bytes.
void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

class trace_text_of : public ::testing::TestWithParam<text_case> {};

TEST_P(trace_text_of, a_kind_and_its_fields) { EXPECT_EQ(trace_text(GetParam().event), GetParam().text); }

// Shortens the table rows. The arguments default to empty for kinds that need none.
trace_event ev(trace_device d, trace_kind k, std::uint32_t address, std::uint32_t value, trace_args a = {}) {
    return make_trace_event(0, d, k, address, value, a);
}

// Each row picks different field values so that a swapped argument shows in the text. In
// handler_entry the word 0xF000 is the segment and the value 0x0123 the offset, giving F000:0123.
// In cable_lengthened the counts 2, 11, 14, 3 land in the sentence in that order. Level 8 is
// printed as IR8, and a frame byte of 0x66 matches no kind, so it reads as an unknown frame. Row
// names become test names and must be unique, using only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    kinds, trace_text_of,
    ::testing::Values(
        text_case{"handler_entry", ev(trace_device::cpu, trace_kind::cpu_interrupt, 0x53, 0x0123, {.word = 0xF000}),
                  "interrupt 0x53 -> F000:0123"},
        text_case{"acknowledge_spurious",
                  ev(trace_device::pic, trace_kind::pic_acknowledge_spurious, 0x20, 0x57, {.level = 7}),
                  "acknowledge IR7 vector 0x57 (spurious)"},
        text_case{"end_of_interrupt_none_in_service",
                  ev(trace_device::pic, trace_kind::pic_end_of_interrupt, 0x20, 0x00, {.level = 8}),
                  "end of interrupt (IR8)"},
        text_case{"pic_feature", ev(trace_device::pic, trace_kind::pic_not_modelled, 0x20, 0x1B, {.feature = 0}),
                  "not modelled: level-triggered mode (ICW1 LTIM): the inputs stay edge-triggered"},
        text_case{"sio_feature", ev(trace_device::sio, trace_kind::sio_not_modelled, 0x62, 0x01, {.feature = 12}),
                  "not modelled: send break (WR5 bit 4)"},
        text_case{"sio_register", ev(trace_device::sio, trace_kind::sio_write_register, 0x62, 0x44, {.byte = 4}),
                  "WR4"},
        text_case{"cable_character",
                  ev(trace_device::cable, trace_kind::cable_bit_flipped, 7, 0x41,
                     {.direction = static_cast<std::uint8_t>(cable_direction::b_to_a), .byte = 0x49}),
                  "b_to_a bit flipped: character 7 0x41 -> 0x49"},
        text_case{"cable_lengthened",
                  ev(trace_device::cable, trace_kind::cable_lengthened, 30, 0x2E,
                     {.direction = static_cast<std::uint8_t>(cable_direction::a_to_b), .count = {2, 11, 14, 3}}),
                  "a_to_b lengthened: text 2 of 11 characters arrives with 14, 3 of 0x2E before its end"},
        text_case{"switches", ev(trace_device::switches, trace_kind::card_switches, 0, 0x3F, {.byte = 0}),
                  "switches down 0x3F, address 0"},
        text_case{"command", ev(trace_device::firmware, trace_kind::firmware_command, 0x100, 0x05, {.word = 0x110}),
                  "command 0x05 at 0x100, reply to 0x110"},
        text_case{"answer", ev(trace_device::firmware, trace_kind::firmware_answer, 0x110, 0x80, {.byte = 0x05}),
                  "command 0x05 answered 0x80"},
        text_case{"status_changed",
                  ev(trace_device::firmware, trace_kind::firmware_status_changed, 0x110, 0x84, {.byte = 0x00}),
                  "transmission status 0x00 answered as 0x84"},
        text_case{"frame_sent",
                  ev(trace_device::network, trace_kind::frame_sent, 1, 0,
                     {.frame = static_cast<std::uint8_t>(net_frame::kind::poll_answer), .from = 63, .to = 1}),
                  "poll answer 63 -> 1 sent"},
        text_case{"frame_of_no_kind", ev(trace_device::network, trace_kind::frame_received, 9, 0, {.frame = 0x66, .from = 9, .to = 1}),
                  "unknown frame 9 -> 1 received"},
        text_case{"frame_cut_short",
                  ev(trace_device::network, trace_kind::frame_cut_short, 1, 4,
                     {.frame = static_cast<std::uint8_t>(net_frame::kind::message), .count = {23}}),
                  "message frame cut short: 4 of 23 data bytes get through"},
        text_case{"frame_crowded_out",
                  ev(trace_device::network, trace_kind::frame_crowded_out, 9, 0,
                     {.frame = static_cast<std::uint8_t>(net_frame::kind::poll), .count = {16}}),
                  "poll dropped: more than 16 frames at once wait for the firmware"},
        text_case{"operator", ev(trace_device::bench, trace_kind::operator_switch_down, 3, 1),
                  "operator moves switch 3 down"}),
    [](const ::testing::TestParamInfo<text_case>& i) { return std::string(i.param.name); });

// A record from another process is checked before anyone reads it.
struct fault_case {
    const char* name;
    trace_event event;
    // True when the check must return null; false when it must return a message, whose wording is
    // not compared.
    bool good;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class trace_event_check : public ::testing::TestWithParam<fault_case> {};

TEST_P(trace_event_check, finds_what_is_out_of_range) {
    const char* fault = trace_event_fault(GetParam().event);
    // The message is streamed only when the expectation fails, which is exactly when the pointer
    // is not null.
    if (GetParam().good)
        EXPECT_EQ(fault, nullptr) << fault;
    else
        EXPECT_NE(fault, nullptr);
}

// Takes the event by value, so the shared good record stays as it was. The change is a plain
// function pointer, so the lambdas passed in cannot capture.
trace_event with(trace_event e, void (*change)(trace_event&)) {
    change(e);
    return e;
}

// The valid starting point: the rows below alter one field of it, so a rejection comes from that
// alteration.
const trace_event GOOD = ev(trace_device::pic, trace_kind::pic_request, 0x20, 0x01, {.level = 0});

// The limits are probed just past their end where possible: a kind or device equal to its count is
// the first invalid one, level 9 follows the legal 8, and sio feature 13 follows the 12 that the
// text table prints. The rows for features and the cable direction are built afresh, because their
// check depends on the kind. The card row shows that a port access may be traced by more than one
// device.
INSTANTIATE_TEST_SUITE_P(
    records, trace_event_check,
    ::testing::Values(
        fault_case{"as_made", GOOD, true},
        fault_case{"shared_kind_on_the_card", ev(trace_device::card, trace_kind::port_in, 0x120, 0x80), true},
        fault_case{"kind_beyond_the_list",
                   with(GOOD, [](trace_event& e) { e.kind = static_cast<trace_kind>(TRACE_KIND_COUNT); }), false},
        fault_case{"device_beyond_the_list",
                   with(GOOD, [](trace_event& e) { e.device = static_cast<trace_device>(TRACE_DEVICE_COUNT); }), false},
        fault_case{"category_not_the_kinds",
                   with(GOOD, [](trace_event& e) { e.category = trace_category::link; }), false},
        fault_case{"device_that_does_not_trace_it",
                   with(GOOD, [](trace_event& e) { e.device = trace_device::sio; }), false},
        fault_case{"level_beyond_ir8", with(GOOD, [](trace_event& e) { e.args.level = 9; }), false},
        fault_case{"pic_feature_beyond_its_table",
                   ev(trace_device::pic, trace_kind::pic_not_modelled, 0x20, 0, {.feature = 200}), false},
        fault_case{"sio_feature_beyond_its_table",
                   ev(trace_device::sio, trace_kind::sio_not_modelled, 0x62, 0, {.feature = 13}), false},
        fault_case{"cable_direction_that_does_not_exist",
                   ev(trace_device::cable, trace_kind::cable_cut, 1, 0, {.direction = 3}), false}),
    [](const ::testing::TestParamInfo<fault_case>& i) { return std::string(i.param.name); });

// Searches for single fields, so their order and separators are free to change. int_out was never
// set here: it shows that a field at its default is still dumped.
TEST_F(trace_test, a_device_state_dumps_every_field_in_hex) {
    pic8259_state s;
    s.imr = 0x28;
    s.vector_base = 0x50;
    const std::string dump = dump_state(s);
    EXPECT_NE(dump.find("imr=0x28"), std::string::npos) << dump;
    EXPECT_NE(dump.find("vector_base=0x50"), std::string::npos) << dump;
    EXPECT_NE(dump.find("int_out=0x0"), std::string::npos) << dump;
}

} // namespace
