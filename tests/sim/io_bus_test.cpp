// The I/O bus: mapped ports reach their device, open ports read 0xFF.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/io_bus.h"
#include "tests/sim/trace_capture.h"

using namespace sim;

namespace {

// A device that remembers what reached it and answers a fixed byte.
class recording_device final : public io_device {
public:
    explicit recording_device(std::uint8_t answer) : reply(answer) {}
    // Each read is logged before the reply, so a test can count what arrived and not just look at
    // the value, which another source could also have produced.
    std::uint8_t io_read(std::uint16_t port) override {
        reads.push_back(port);
        return reply;
    }
    void io_write(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }

    struct write {
        std::uint16_t port;
        std::uint8_t value;
    };
    std::uint8_t reply;
    std::vector<std::uint16_t> reads;
    std::vector<write> writes;
};

class io_bus_test : public ::testing::Test {
protected:
    // The tracer is declared before the bus because the bus is constructed from it, and members
    // are initialised in declaration order.
    tracer trace;
    io_bus bus{trace};
    trace_capture seen;
};

// The category is enabled and the capture attached before the first access, since the test counts
// events from the start: read, write, read. Index 1 is therefore the write, the one event whose
// value is compared.
TEST_F(io_bus_test, open_port_reads_ff_ignores_writes_and_the_trace_says_so) {
    trace.enable(trace_device::bus, trace_category::unmapped);
    seen.attach(trace);

    EXPECT_EQ(bus.read(0x0300), 0xFF) << "an open port reads 0xFF";
    bus.write(0x0300, 0x5A);
    EXPECT_EQ(bus.read(0x0300), 0xFF) << "a write to an open port must not stick";

    // This is an ASSERT because the lines below index into the lists, and a short list would be
    // read out of bounds.
    ASSERT_EQ(seen.events.size(), 3u) << seen.all();
    EXPECT_EQ(seen.events[1].address, 0x0300u);
    EXPECT_EQ(seen.events[1].value, 0x5Au);
    EXPECT_NE(seen.texts[0].find("no device"), std::string::npos) << seen.texts[0];
    EXPECT_NE(seen.texts[1].find("ignored"), std::string::npos) << seen.texts[1];
}

// Both ends of the range belong to the card, which makes eight ports. Two reads fall inside and
// two just outside, so exactly two may show up in the card's own log.
TEST_F(io_bus_test, a_mapped_range_reaches_its_device_and_nothing_else) {
    recording_device card(0x80);
    ASSERT_TRUE(bus.map(0x0120, 0x0127, card));

    EXPECT_EQ(bus.read(0x0120), 0x80);
    EXPECT_EQ(bus.read(0x0127), 0x80);
    EXPECT_EQ(bus.read(0x011F), 0xFF) << "port 0x011F lies below the card's range";
    EXPECT_EQ(bus.read(0x0128), 0xFF) << "port 0x0128 lies above the card's range";
    bus.write(0x0126, 0x42);

    ASSERT_EQ(card.reads.size(), 2u);
    EXPECT_EQ(card.reads[0], 0x0120);
    EXPECT_EQ(card.reads[1], 0x0127);
    ASSERT_EQ(card.writes.size(), 1u);
    EXPECT_EQ(card.writes[0].port, 0x0126);
    EXPECT_EQ(card.writes[0].value, 0x42);
    EXPECT_EQ(bus.device_at(0x0124), &card);
    EXPECT_EQ(bus.device_at(0x0128), nullptr);
}

// The ranges share just port 0x0062, yet the whole second map must fail, so 0x0063 stays open.
// After the first range is unmapped the same call succeeds, which shows that the refusal left
// nothing behind.
TEST_F(io_bus_test, two_devices_on_one_port_are_refused_and_unmap_opens_the_port) {
    recording_device first(0x11), second(0x22);
    ASSERT_TRUE(bus.map(0x0060, 0x0062, first));
    EXPECT_FALSE(bus.map(0x0062, 0x0064, second)) << "port 0x0062 already belongs to a device";
    EXPECT_EQ(bus.read(0x0063), 0xFF) << "a refused map must map nothing of its range";
    EXPECT_EQ(bus.read(0x0062), 0x11);

    bus.unmap(0x0060, 0x0062);
    EXPECT_EQ(bus.read(0x0060), 0xFF);
    EXPECT_TRUE(bus.map(0x0062, 0x0064, second));
    EXPECT_EQ(bus.read(0x0062), 0x22);
}

// 0xFFFF is the largest 16-bit port, where a 16-bit counter running to an inclusive end would wrap
// to 0. This also uses the form of map that takes a single port.
TEST_F(io_bus_test, the_highest_port_is_reachable) {
    recording_device top(0x33);
    ASSERT_TRUE(bus.map(0xFFFF, top));
    EXPECT_EQ(bus.read(0xFFFF), 0x33);
    EXPECT_EQ(bus.read(0xFFFE), 0xFF);
}

} // namespace
