// The bounds on what one station sends the bench, over streams of records as
// real runs and floods send them: every real stream stays within them, however
// long the operator's script or the run, and every flood is refused at the
// record that passes a bound, in words said of the station.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "backplane/le_bytes.h"
#include "sim/timing.h"
#include "testbench/session/report_budget.h"

using namespace sim;

namespace {

// The record number i of a stream, and what the bench knows as it takes it.
struct streamed {
    bp_message head;
    std::uint64_t console_total = 0;
    report_allowance allowed;
};

struct budget_case {
    const char* name;
    std::uint64_t records;
    std::function<streamed(std::uint64_t i)> record;
    // "" when the whole stream is within the bounds; else the words of the
    // refusal, and the record refused (counted from 0).
    std::string refused;
    std::uint64_t refused_at = 0;
};

void PrintTo(const budget_case& c, std::ostream* os) { *os << c.name; }

bp_message head_of(bp_kind kind, vtime at, std::uint16_t size) { return bp_message{kind, size, 1, at, 0}; }

// The bench's clock at `at`, its reach a millisecond on.
report_allowance bench_at(vtime at, std::uint64_t moves = 0) { return {moves, at, at + VT_MS}; }

const budget_case CASES[] = {
    {"a_hundred_thousand_moves_each_traced_by_the_card", 65536 + 2 * 100000,
     [](std::uint64_t) { return streamed{head_of(bp_kind::trace, VT_S, 36), 0, bench_at(VT_S, 100000)}; },
     "", 0},
    {"characters_both_ways_at_the_full_rate_for_300_s", 65536 + 2 * (300 * VT_S / timing::LINK_CHARACTER_TIME),
     [](std::uint64_t i) {
         // Past the first 65,536, one record every half character time.
         const vtime at = i < 65536 ? 0 : (i - 65536) * timing::LINK_CHARACTER_TIME / 2 + timing::LINK_CHARACTER_TIME;
         return streamed{head_of(bp_kind::trace, at, 36), 0, bench_at(at)};
     },
     "", 0},
    {"a_megabyte_of_console_in_16384_writes", 16384,
     [](std::uint64_t i) {
         return streamed{head_of(bp_kind::console, VT_MS, 8), (i + 1) * 64, bench_at(VT_MS)};
     },
     "", 0},
    {"trace_records_at_one_instant", 70000,
     [](std::uint64_t) { return streamed{head_of(bp_kind::trace, VT_MS, 36), 0, bench_at(VT_MS)}; },
     "sent more than 65536 trace records in one run", 65536},
    {"a_move_earns_two_trace_records_and_no_more", 70000,
     [](std::uint64_t) { return streamed{head_of(bp_kind::trace, VT_MS, 36), 0, bench_at(VT_MS, 10)}; },
     "sent more than 65556 trace records in one run", 65556},
    {"console_markers_that_announce_nothing_new", 20000,
     [](std::uint64_t) { return streamed{head_of(bp_kind::console, VT_MS, 8), 10, bench_at(VT_MS)}; },
     "sent more than 16384 console markers in one run", 16384},
    {"a_console_past_a_megabyte", 8,
     [](std::uint64_t i) {
         return streamed{head_of(bp_kind::console, VT_MS, 8), (i + 1) * 256 * 1024, bench_at(VT_MS)};
     },
     "announced 1310720 console bytes, more than the 1048576 a station may write in one run", 4},
    {"notes", 300, [](std::uint64_t) { return streamed{head_of(bp_kind::note, VT_MS, 32), 0, bench_at(VT_MS)}; },
     "sent more than 256 notes in one run", 256},
    {"halts_over_and_over", 20, [](std::uint64_t) { return streamed{head_of(bp_kind::halt, VT_MS, 0), 0, bench_at(VT_MS)}; },
     "sent more than 16 halts, crashes and complaints in one run", 16},
    {"a_record_for_an_instant_past_the_bench_s_reach", 3,
     [](std::uint64_t i) {
         return streamed{head_of(bp_kind::trace, i == 2 ? 3 * VT_MS : 2 * VT_MS, 36), 0, bench_at(VT_MS)};
     },
     "sent a trace record for 0.003000 s of virtual time, past the bench's reach at 0.002000 s", 2},
};

class report_budget_streams : public testing::TestWithParam<budget_case> {};

TEST_P(report_budget_streams, hold_real_runs_and_stop_floods) {
    const budget_case& c = GetParam();
    report_budget budget;
    std::string refused;
    std::uint64_t at = 0;
    for (; at < c.records && refused.empty(); ++at) {
        const streamed s = c.record(at);
        std::uint8_t payload[8] = {};
        le64_put(payload, s.console_total);
        refused = budget.take(s.head, payload, s.allowed);
    }
    if (c.refused.empty()) {
        EXPECT_EQ(refused, "") << "a real stream refused at record " << at - 1;
        return;
    }
    EXPECT_EQ(refused.rfind(c.refused, 0), 0u) << refused;
    EXPECT_EQ(at - 1, c.refused_at) << "the record refused";
}

INSTANTIATE_TEST_SUITE_P(streams, report_budget_streams, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<budget_case>& i) { return std::string(i.param.name); });

} // namespace
