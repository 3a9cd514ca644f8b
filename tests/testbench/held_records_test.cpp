// How a run holds its long lists: the trace (32 bytes a record, the rare
// record with arguments or a far source beside, put in trace order in
// place) and an operator script's steps (a run of like steps as one, copies
// sharing them). Each row is a fault the compact forms could bring: a record
// or step that does not come back as it went in, an order lost.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testbench/scenario/operator_script.h"
#include "testbench/scenario/operator_steps.h"
#include "tests/testbench/trace_records.h"

using namespace sim;

namespace {

// --- the trace -----------------------------------------------------------

// "at/source/seq value" a record, with the frame's sender and count[3] when set.
std::string records_text(const trace_log& log) {
    std::string out;
    for (const trace_record& r : log) {
        out += std::to_string(r.at) + "/" + std::to_string(r.source) + "/" + std::to_string(r.seq) + " " +
               std::to_string(r.value);
        if (r.args.from != 0 || r.args.count[3] != 0)
            out += " from " + std::to_string(r.args.from) + " count " + std::to_string(r.args.count[3]);
        out += "\n";
    }
    return out;
}

trace_record sent_char(vtime at, std::uint32_t source, std::uint64_t seq, std::uint32_t value) {
    return traced(at, source, seq, trace_device::sio, trace_kind::sio_sent, 0x60, value);
}

struct log_case {
    const char* name;
    std::vector<trace_record> arrived;
    vtime end;
    const char* kept; // after keep_up_to(end)
};

void PrintTo(const log_case& c, std::ostream* os) { *os << c.name; }

class trace_logs : public testing::TestWithParam<log_case> {};

TEST_P(trace_logs, keep_the_records_up_to_the_end_in_trace_order) {
    const log_case& c = GetParam();
    trace_log log;
    for (const trace_record& r : c.arrived)
        log.push_back(r);
    log.keep_up_to(c.end);
    EXPECT_EQ(records_text(log), c.kept);
    EXPECT_TRUE(log.in_order());
}

trace_args far_args() {
    trace_args a{};
    a.from = 9;
    a.count[3] = 70000;
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    cases, trace_logs,
    testing::Values(
        log_case{"by_instant_then_source_then_counter",
                 {sent_char(20, 2, 0, 1), sent_char(10, 2, 1, 2), sent_char(10, 1, 5, 3), sent_char(10, 1, 4, 4)}, 100,
                 "10/1/4 4\n10/1/5 3\n10/2/1 2\n20/2/0 1\n"},
        log_case{"records_of_one_place_keep_the_order_they_came_in",
                 {sent_char(30, 1, 0, 1), sent_char(10, 1, 0, 2), sent_char(10, 1, 0, 3), sent_char(5, 1, 0, 4),
                  sent_char(10, 1, 0, 5)},
                 100, "5/1/0 4\n10/1/0 2\n10/1/0 3\n10/1/0 5\n30/1/0 1\n"},
        log_case{"records_after_the_end_are_dropped",
                 {sent_char(50, 1, 2, 1), sent_char(10, 1, 0, 2), sent_char(40, 1, 1, 3)}, 40, "10/1/0 2\n40/1/1 3\n"},
        // Held beside the others: they must come back whole and move with their record.
        log_case{"arguments_and_a_far_source_come_back_whole",
                 {traced(30, 1, 0, trace_device::network, trace_kind::frame_sent, 0, 7, far_args()),
                  sent_char(20, 300, 1, 8), sent_char(10, 1, 1, 9)},
                 100, "10/1/1 9\n20/300/1 8\n30/1/0 7 from 9 count 70000\n"}),
    [](const testing::TestParamInfo<log_case>& i) { return std::string(i.param.name); });

// --- a script's steps ----------------------------------------------------

std::string step_line(const operator_step& s) {
    return "\"" + s.wait_for_message + "\" " + std::to_string(s.at) + " down " + std::to_string(s.set_down) + " up " +
           std::to_string(s.set_up) + "\n";
}

std::string steps_text(const operator_steps& steps) {
    std::string out;
    for (const operator_step& s : steps)
        out += step_line(s);
    return out;
}

struct steps_case {
    const char* name;
    std::string script;
    std::vector<std::size_t> probes; // steps read by number
    std::string probed;              // what they say
};

void PrintTo(const steps_case& c, std::ostream* os) { *os << c.name; }

class held_steps : public testing::TestWithParam<steps_case> {};

// A script read in, each step by number and in order, as the lines say;
// and a copy that changes leaves the steps it shared as they were.
TEST_P(held_steps, come_back_as_the_script_says_them) {
    const steps_case& c = GetParam();
    const script_parse p = parse_operator_script(c.script);
    ASSERT_EQ(p.error, "");
    std::string probed;
    for (const std::size_t i : c.probes)
        probed += step_line(p.steps[i]);
    EXPECT_EQ(probed, c.probed);

    const std::string before = steps_text(p.steps);
    operator_steps copy = p.steps;
    copy.push_back(p.steps[0]);
    copy.push_back(operator_step{"another text", 1, 1, 0});
    EXPECT_EQ(steps_text(p.steps), before) << "a copy's change reached the steps it shared";
    EXPECT_EQ(copy.size(), p.steps.size() + 2);
    EXPECT_EQ(copy[copy.size() - 1].wait_for_message, "another text");
}

std::string lines(const char* line, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += line;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    scripts, held_steps,
    testing::Values(
        steps_case{"a_run_of_like_steps_between_others",
                   "at 1s up 1\n" + lines("after \"go\" 2s down 2\n", 3) + "after \"go\" 2s down 3\nafter \"stop\" 2s down 2\n",
                   {0, 1, 3, 4, 5},
                   "\"\" 1000000000 down 0 up 1\n\"go\" 2000000000 down 2 up 0\n\"go\" 2000000000 down 2 up 0\n"
                   "\"go\" 2000000000 down 4 up 0\n\"stop\" 2000000000 down 2 up 0\n"},
        steps_case{"steps_like_but_for_their_switches",
                   "at 1s up 1\nat 1s up 1\nat 1s down 1\nat 1s up 1 2\n", {1, 2, 3},
                   "\"\" 1000000000 down 0 up 1\n\"\" 1000000000 down 1 up 0\n\"\" 1000000000 down 0 up 3\n"},
        steps_case{"texts_told_apart_that_share_a_beginning",
                   "after \"turn\" 1s up 1\nafter \"turn down\" 1s up 1\nafter \"turn\" 1s up 1\n",
                   {0, 1, 2},
                   "\"turn\" 1000000000 down 0 up 1\n\"turn down\" 1000000000 down 0 up 1\n\"turn\" 1000000000 down 0 up 1\n"}),
    [](const testing::TestParamInfo<steps_case>& i) { return std::string(i.param.name); });

} // namespace
