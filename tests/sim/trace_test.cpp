// Tracing: off by default, per device and category, records in hex.
#include <gtest/gtest.h>

#include <string>

#include "sim/pic8259.h"
#include "sim/trace.h"
#include "tests/sim/trace_capture.h"

using namespace sim;

namespace {

// Drives a tracer by hand and checks what its sink receives. SetUp hooks the capture to the tracer
// before each test body, so a record that passes the filter lands in seen as an event, a text and
// a formatted line. The tracer takes its time from the fixture's own clock, which moves only when
// a test runs it. The last test needs none of this and looks at the text dump of a controller
// state.
class trace_test : public ::testing::Test {
protected:
    void SetUp() override { seen.attach(trace); }
    scheduler clock;
    tracer trace{&clock};
    trace_capture seen;
};

TEST_F(trace_test, nothing_is_recorded_until_enabled) {
    for (int d = 0; d < TRACE_DEVICE_COUNT; ++d)
        for (int c = 0; c < TRACE_CATEGORY_COUNT; ++c)
            ASSERT_FALSE(trace.on(static_cast<trace_device>(d), static_cast<trace_category>(c)))
                << trace_device_name(static_cast<trace_device>(d)) << " "
                << trace_category_name(static_cast<trace_category>(c));
    trace.emit(trace_device::sio, trace_category::link, 0x60, 0x41, "sent");
    EXPECT_TRUE(seen.events.empty());
}

TEST_F(trace_test, enabling_a_pair_a_category_or_a_device) {
    trace.enable(trace_device::sio, trace_category::link);
    EXPECT_TRUE(trace.on(trace_device::sio, trace_category::link));
    EXPECT_FALSE(trace.on(trace_device::sio, trace_category::state));
    EXPECT_FALSE(trace.on(trace_device::card, trace_category::link));

    trace.enable_category(trace_category::irq);
    EXPECT_TRUE(trace.on(trace_device::pic, trace_category::irq));
    EXPECT_TRUE(trace.on(trace_device::cpu, trace_category::irq));

    trace.enable_device(trace_device::network);
    EXPECT_TRUE(trace.on(trace_device::network, trace_category::frame));
    EXPECT_TRUE(trace.on(trace_device::network, trace_category::fault));

    trace.enable(trace_device::sio, trace_category::link, false);
    EXPECT_FALSE(trace.on(trace_device::sio, trace_category::link));
    trace.disable_all();
    EXPECT_FALSE(trace.on(trace_device::network, trace_category::frame));
}

TEST_F(trace_test, a_record_carries_time_device_category_port_value_and_text) {
    trace.enable(trace_device::sio, trace_category::link);
    clock.run_until(1234567);
    trace.emitf(trace_device::sio, trace_category::link, 0x60, 0x41, "sent '%c'", 'A');
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].at, 1234567u);
    EXPECT_EQ(seen.events[0].device, trace_device::sio);
    EXPECT_EQ(seen.events[0].category, trace_category::link);
    // The text is read from texts because the capture empties the text of the event it stores.
    EXPECT_EQ(seen.texts[0], "sent 'A'");
    // The clock counts nanoseconds, so 1234567 prints as 1234.567us; port 0x60 is widened to four
    // digits and the value has two.
    EXPECT_EQ(seen.lines[0], "     1234.567us sio      link     0x0060 0x41 sent 'A'");
}

TEST_F(trace_test, a_device_state_dumps_every_field_in_hex) {
    pic8259_state s;
    s.imr = 0x28;
    s.vector_base = 0x50;
    const std::string dump = dump_state(s);
    EXPECT_NE(dump.find("imr=0x28"), std::string::npos) << dump;
    EXPECT_NE(dump.find("vector_base=0x50"), std::string::npos) << dump;
    // This field was left at its default: a zero must be printed too, not skipped.
    EXPECT_NE(dump.find("int_out=0x0"), std::string::npos) << dump;
}

} // namespace
