// The live view's link text: the last whole text a station sent on the
// coordination link, read from the trace records as the session's record
// grows, one station's characters apart from another's.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testbench/link_text_watch.h"
#include "tests/testbench/trace_records.h"

using namespace sim;

namespace {

constexpr std::uint32_t SLAVE = 1, MASTER = 2;

// What a station's serial channel traces for one character (the watch goes
// by the order records came in, not by their instants).
trace_record sent(std::uint32_t station, std::uint8_t ch) {
    return traced(0, station, 0, trace_device::sio, trace_kind::sio_sent, 0x60, ch);
}
trace_record received(std::uint32_t station, std::uint8_t ch) {
    return traced(0, station, 0, trace_device::sio, trace_kind::sio_received, 0x60, ch);
}

std::vector<trace_record> text(std::uint32_t station, const std::string& s) {
    std::vector<trace_record> out;
    for (char c : s)
        out.push_back(sent(station, static_cast<std::uint8_t>(c)));
    out.push_back(sent(station, 0x00));
    return out;
}

std::vector<trace_record> operator+(std::vector<trace_record> a, const std::vector<trace_record>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

trace_log log_of(const std::vector<trace_record>& records) {
    trace_log log;
    for (const trace_record& r : records)
        log.push_back(r);
    return log;
}

struct link_case {
    const char* name;
    std::vector<trace_record> trace;
    std::string shown;
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class link_text_of : public testing::TestWithParam<link_case> {};

// Read as the session's record grows, one record at a time, and read whole:
// the same text.
TEST_P(link_text_of, the_last_whole_text_sent) {
    const link_case& c = GetParam();
    link_text_watch growing;
    trace_log so_far;
    for (const trace_record& r : c.trace) {
        so_far.push_back(r);
        growing.scan(so_far);
    }
    EXPECT_EQ(growing.last(), c.shown) << "read as it grew";
    link_text_watch whole;
    whole.scan(so_far);
    EXPECT_EQ(whole.last(), c.shown) << "read whole";
}

std::vector<trace_record> interleaved() {
    // The slave sends "Hi" while the master sends "OK"; the master ends first.
    return {sent(SLAVE, 'H'), sent(MASTER, 'O'), sent(SLAVE, 'i'), sent(MASTER, 'K'), sent(MASTER, 0),
            sent(SLAVE, 0)};
}

INSTANTIATE_TEST_SUITE_P(
    traces, link_text_of,
    testing::Values(link_case{"nothing_sent", {}, ""},
                    link_case{"one_text", text(SLAVE, "ECHO"), "ECHO"},
                    link_case{"a_text_not_yet_ended", std::vector<trace_record>{sent(SLAVE, 'A'), sent(SLAVE, 'B')}, ""},
                    link_case{"the_later_of_two", text(SLAVE, "ECHO") + text(MASTER, "OK"), "OK"},
                    link_case{"two_stations_at_once_do_not_mix", interleaved(), "Hi"},
                    link_case{"arrivals_are_not_sent_texts",
                              text(MASTER, "OK") + std::vector<trace_record>{received(SLAVE, 'X'), received(SLAVE, 0)},
                              "OK"},
                    link_case{"unprintable_shown_as_question_mark", text(SLAVE, "A\rB"), "A?B"},
                    link_case{"a_long_text_shows_its_start", text(SLAVE, std::string(120, 'x')),
                              std::string(link_text_watch::MAX_TEXT, 'x')}),
    [](const testing::TestParamInfo<link_case>& i) { return std::string(i.param.name); });

// At the end the session puts its record in order and cuts it: a trace
// shorter than what was read is read again from its start.
TEST(link_text_watch, reads_again_a_trace_that_became_shorter) {
    link_text_watch watch;
    watch.scan(log_of(text(SLAVE, "FIRST") + text(MASTER, "SECOND")));
    ASSERT_EQ(watch.last(), "SECOND");
    watch.scan(log_of(text(MASTER, "ONE")));
    EXPECT_EQ(watch.last(), "ONE");
}

} // namespace
