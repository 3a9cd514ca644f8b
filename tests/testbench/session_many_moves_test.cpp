// Whole sessions whose operator script asks for far more switch moves than
// the slave's ring from the bench holds: the bench sends each move as it falls
// due and waits for room, so the run passes as the script without them does.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "backplane/backplane.h"
#include "testbench/operators/operators.h"
#include "testbench/reports/reports.h"
#include "testbench/scenario/operator_script.h"
#include "tests/testbench/session_support.h"

namespace {

// The default scenario's own moves, as a script.
const char* const UP_ALL = "after \"move all dip switches\" 600ms up all\n";
std::string downs() {
    std::string text;
    for (int k = 1; k <= 6; ++k)
        text += "after \"turn down\" " + std::to_string(600 * k) + "ms down " + std::to_string(k) + "\n";
    return text;
}

std::string repeated(const char* line, std::size_t n) {
    std::string text;
    text.reserve(n * 16);
    for (std::size_t i = 0; i < n; ++i)
        text += line;
    return text;
}

struct many_case {
    const char* name;
    std::string script;
    std::size_t moves_traced; // the bench's records in the trace
};

void PrintTo(const many_case& c, std::ostream* os) { *os << c.name; }

class session_many_moves : public testing::TestWithParam<many_case> {};

TEST_P(session_many_moves, pass_as_the_script_without_them) {
    const many_case& c = GetParam();
    const script_parse parsed = parse_operator_script(c.script);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    scenario sc = default_scenario();
    sc.op.mode = operator_config::kind::scripted;
    sc.op.script = parsed.steps;
    auto op = make_operator(sc.op);
    const run_record r = run_session(sc, *op, nullptr, bench_options());
    ASSERT_EQ(r.end, run_end::slave_halted) << run_end_name(r.end) << ": " << r.error;
    EXPECT_EQ(exit_status_of(r), EXIT_ALL_PASSED);
    std::size_t traced = 0;
    for (const auto& t : r.trace)
        traced += t.source == BENCH ? 1 : 0;
    EXPECT_EQ(traced, c.moves_traced) << "the bench's moves in the trace";
}

INSTANTIATE_TEST_SUITE_P(
    scripts, session_many_moves,
    testing::Values(
        many_case{"the_default_moves", UP_ALL + downs(), 12},
        // 100,000 moves of one instant: some fifty ringfuls, each sent as the slave makes room.
        many_case{"a_hundred_thousand_steps_due_inside_the_run",
                  UP_ALL + repeated("after \"move all dip switches\" 600ms up 1\n", 100000) + downs(), 100012},
        // They never fall due: none is sent, and the ring never fills.
        many_case{"steps_due_long_after_the_run_ends", UP_ALL + downs() + repeated("at 10000s up 1\n", 2050), 12}),
    [](const testing::TestParamInfo<many_case>& i) { return std::string(i.param.name); });

} // namespace
