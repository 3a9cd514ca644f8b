// A trace record on its way to the bench: its fixed binary form carries
// every field as it was, and the bench's reading refuses what is not one.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "backplane/backplane_station.h"

using namespace sim;

namespace {

// Every field set, each to a value of its own, so that two fields swapped or
// a byte dropped shows.
trace_event every_field() {
    // The figures count upwards byte by byte across the fields, so a wide field read back in
    // another byte order than it was written shows too: the word 0x0708 would return as 0x0807.
    trace_args a;
    a.frame = 0x01;
    a.from = 0x02;
    a.to = 0x03;
    a.level = 0x04;
    // Steps out of the count because unpacking refuses a direction that does not exist, and the
    // round trip needs one it accepts.
    a.direction = 0x02;
    a.feature = 0x05;
    a.byte = 0x06;
    a.word = 0x0708;
    a.count[0] = 0x090A0B0C;
    a.count[1] = 0x0D0E0F10;
    a.count[2] = 0x11121314;
    a.count[3] = 0x15161718;
    return make_trace_event(123'456'789, trace_device::cable, trace_kind::cable_lengthened, 0x191A1B1C, 0x1D1E1F20, a);
}

TEST(trace_record_on_the_ring, carries_every_field_as_it_was) {
    const trace_event sent = every_field();
    std::uint8_t packed[TRACE_EVENT_BYTES];
    trace_event_pack(sent, packed);
    trace_event got{};
    // A null return means the record was taken, and anything else is the reason it was not, so a
    // refusal ends the test before the fields are compared. The instant is handed over beside the
    // bytes.
    ASSERT_EQ(trace_event_unpack(packed, sizeof packed, sent.at, got), nullptr);
    EXPECT_EQ(got.at, sent.at);
    EXPECT_EQ(got.device, sent.device);
    EXPECT_EQ(got.category, sent.category);
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.address, sent.address);
    EXPECT_EQ(got.value, sent.value);
    EXPECT_EQ(trace_text(got), trace_text(sent));
    EXPECT_EQ(std::memcmp(&got.args.count, &sent.args.count, sizeof sent.args.count), 0);
    EXPECT_EQ(got.args.word, sent.args.word);
    EXPECT_EQ(got.args.frame, sent.args.frame);
    EXPECT_EQ(got.args.from, sent.args.from);
    EXPECT_EQ(got.args.to, sent.args.to);
    EXPECT_EQ(got.args.level, sent.args.level);
    EXPECT_EQ(got.args.direction, sent.args.direction);
    EXPECT_EQ(got.args.feature, sent.args.feature);
    EXPECT_EQ(got.args.byte, sent.args.byte);
}

// One way to spoil a good record: a wrong size, or the right size with one byte overwritten.
struct bad_case {
    const char* name;
    std::size_t size;
    std::size_t byte; // changed to 0xEE; beyond the record: none
    const char* why;
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

class trace_record_refused : public testing::TestWithParam<bad_case> {};

TEST_P(trace_record_refused, says_why) {
    const bad_case& c = GetParam();
    // One byte longer than a record, so the one_byte_long row stays inside the array.
    std::uint8_t packed[TRACE_EVENT_BYTES + 1] = {};
    trace_event_pack(every_field(), packed);
    if (c.byte < TRACE_EVENT_BYTES)
        packed[c.byte] = 0xEE;
    trace_event got{};
    const char* why = trace_event_unpack(packed, c.size, 0, got);
    // Stops here on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why), c.why);
}

// The last four rows rest on the packed layout: device in byte 0, category in 1, kind in 2 and
// direction in 7. Moving a field means changing its row.
INSTANTIATE_TEST_SUITE_P(
    records, trace_record_refused,
    testing::Values(bad_case{"one_byte_short", TRACE_EVENT_BYTES - 1, 99, "a size other than a trace record's"},
                    bad_case{"one_byte_long", TRACE_EVENT_BYTES + 1, 99, "a size other than a trace record's"},
                    bad_case{"device", TRACE_EVENT_BYTES, 0, "a device the trace does not have"},
                    bad_case{"category", TRACE_EVENT_BYTES, 1, "a category other than its kind's"},
                    bad_case{"kind", TRACE_EVENT_BYTES, 2, "a kind the trace does not have"},
                    bad_case{"direction", TRACE_EVENT_BYTES, 7, "a cable direction that does not exist"}),
    [](const testing::TestParamInfo<bad_case>& i) { return std::string(i.param.name); });

} // namespace
