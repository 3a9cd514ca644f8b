// The fault catalog run on the bench: every entry, through the real station
// programs, must show exactly the outcome the catalog works out for it. A
// change that makes a check miss its fault, or report it otherwise, fails
// the entry by name.
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testbench/campaign/catalog.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/outcome_form.h"
#include "testbench/campaign/worker_pool.h"
#include "testbench/scenario/scenarios.h"
#include "testbench/session/session.h"

using namespace sim;

// A failing row is named by its scenario, not dumped as bytes.
void PrintTo(const catalog_entry& e, std::ostream* os) { *os << e.name; }

namespace {

// The tests live in <build>/tests, the station programs in <build>/bin.
std::string station_dir() { return own_directory() + "/../bin"; }

// Puts what was broken, both outcomes, each difference and the slave's screen into one message, so
// that a failure can be understood without running the entry again.
std::string described(const catalog_entry& e, const observed_outcome& o, const std::vector<std::string>& differences) {
    std::string text = e.name + " (" + e.broken + ")\n  expected: " + expected_summary(e.expect) +
                       "\n  observed: " + observed_summary(o) + "\n";
    for (const std::string& d : differences)
        text += "  " + d + "\n";
    text += "  slave screen:\n";
    for (const std::string& line : o.slave_screen)
        text += "    |" + line + "\n";
    // Shown when the entry checks the row, even if it stayed empty, and also when the master wrote
    // there although the entry does not check it.
    if (e.expect.master_row20_matters || !o.master_row20.empty())
        text += "  master row 20: \"" + o.master_row20 + "\"\n";
    return text;
}

class catalog_run : public testing::TestWithParam<catalog_entry> {};

TEST_P(catalog_run, shows_the_expected_outcome) {
    const catalog_entry& entry = GetParam();
    const scenario_runner run = session_runner(station_dir());
    const observed_outcome o = run(catalog_scenario(entry));
    // Each mismatch is one text in the list, so an empty list is a pass. The description below is
    // built only on failure, as GoogleTest evaluates streamed text only then.
    const std::vector<std::string> differences = compare_outcome(entry.expect, o);
    EXPECT_TRUE(differences.empty()) << described(entry, o, differences);
}

// GoogleTest takes only letters, digits and underscores in a test name, and no name twice. Entry
// names that differ only in '-' against '.' would therefore clash here.
std::string entry_name(const testing::TestParamInfo<catalog_entry>& info) {
    std::string name;
    for (char c : info.param.name)
        name += (c == '-' || c == '.') ? '_' : c;
    return name;
}

// One test per entry: an entry added to the catalog is run without a change here.
INSTANTIATE_TEST_SUITE_P(catalog, catalog_run, testing::ValuesIn(fault_catalog_entries()), entry_name);

// ---- the catalog itself ------------------------------------------------------

TEST(catalog, every_entry_is_a_scenario_with_a_name_of_its_own) {
    // The built-in names go in first, so that one insert per entry finds a clash with either a
    // built-in scenario or an earlier entry.
    std::set<std::string> names;
    for (const scenario_info& b : builtin_scenarios())
        names.insert(std::string(b.name));
    for (const catalog_entry& e : fault_catalog_entries()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name << ": the name is taken (by a built-in scenario or another entry)";
        // Made anew for each entry, so that a failed lookup cannot pass on the scenario found for
        // the entry before.
        scenario s;
        EXPECT_TRUE(find_catalog_scenario(e.name, s)) << e.name;
        EXPECT_EQ(s.name, e.name);
    }
}

// The table's short forms spelled out as the board: one letter per row in
// board order (rows 4 to 14), P passed, F failed, N not done, T testing.
struct spelled_case {
    const char* name;
    outcome_form form;
    outcome_kind kind;
    const char* board;
};

void PrintTo(const spelled_case& c, std::ostream* os) { *os << c.name; }

class spelling_out : public testing::TestWithParam<spelled_case> {};

TEST_P(spelling_out, gives_every_row_its_verdict) {
    const spelled_case& c = GetParam();
    const expected_outcome e = spelled_out(c.form, "why");
    std::string board;
    // Any verdict other than the three named here is written as N.
    for (const verdict v : e.rows)
        board += v == verdict::passed ? 'P' : v == verdict::failed ? 'F' : v == verdict::testing ? 'T' : 'N';
    EXPECT_EQ(board, c.board);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.reason, "why");
}

// A failed check leaves the rows after it not done, except for the interrupt check: the run goes
// on past it. So interrupt_alone has P after its F, while interrupt_then_transmission has F in
// both places and N only for reception. A hang marks its own row T and the later ones N.
const spelled_case SPELLED_CASES[] = {
    {"passes", passes(), outcome_kind::passes, "PPPPPPPPPP"},
    {"escapes", escapes(), outcome_kind::escapes, "PPPPPPPPPP"},
    {"caught_first_check", caught_at(ROW_BUFFER_DATA), outcome_kind::caught, "PFNNNNNNNN"},
    {"caught_last_check", caught_at(ROW_RECEPTION), outcome_kind::caught, "PPPPPPPPPF"},
    {"hangs", hangs_in(ROW_DIP_SWITCHES, "waiting"), outcome_kind::hangs, "PPPPTNNNNN"},
    {"interrupt_alone", interrupt_fails(), outcome_kind::caught, "PPPPPPPFPP"},
    {"interrupt_then_transmission", caught_at(ROW_TRANSMISSION).with_interrupt_failed(), outcome_kind::caught, "PPPPPPPFFN"},
    {"interrupt_then_reception", caught_at(ROW_RECEPTION).with_interrupt_failed(), outcome_kind::caught, "PPPPPPPFPF"},
};

INSTANTIATE_TEST_SUITE_P(short_forms, spelling_out, testing::ValuesIn(SPELLED_CASES),
                         [](const testing::TestParamInfo<spelled_case>& row) { return std::string(row.param.name); });

TEST(spelling_out, carries_the_texts_that_must_read_so) {
    const expected_outcome e = spelled_out(caught_at(ROW_TRANSMISSION, "message")
                                               .with_master("row 20")
                                               .with_cell(ROW_FIRMWARE, "cell")
                                               .with_line("slave", 15, "line"),
                                           "why");
    EXPECT_EQ(e.message, "message");
    EXPECT_TRUE(e.master_row20_matters);
    EXPECT_EQ(e.master_row20, "row 20");
    // ASSERT rather than EXPECT: with an empty list the test must stop before it reads element 0.
    ASSERT_EQ(e.cells.size(), 1u);
    EXPECT_EQ(e.cells[0].row, ROW_FIRMWARE);
    EXPECT_EQ(e.cells[0].text, "cell");
    ASSERT_EQ(e.lines.size(), 1u);
    EXPECT_EQ(e.lines[0].station, "slave");
    EXPECT_EQ(e.lines[0].row, 15);
    EXPECT_EQ(e.lines[0].text, "line");
    // The flag keeps "not checked" apart from "must be empty", which an empty master_row20 alone
    // could not tell.
    EXPECT_FALSE(spelled_out(caught_at(ROW_TRANSMISSION), "").master_row20_matters)
        << "no master text, no master row 20 looked at";
}

// The catalog must keep covering every failing outcome the kit can report:
// each row of the checks' failure tables, as a (row, message line) pair that
// some entry expects as its first failure.
struct failure_row {
    // Becomes the test's name unchanged, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    int row;
    // Compared whole with the entry's message; "" asks for an entry that expects an empty message
    // line.
    const char* message;
};

void PrintTo(const failure_row& f, std::ostream* os) { *os << f.what; }

class catalog_coverage : public testing::TestWithParam<failure_row> {};

TEST_P(catalog_coverage, some_entry_expects_it) {
    const failure_row& f = GetParam();
    bool found = false;
    for (const catalog_entry& e : fault_catalog_entries()) {
        if (e.expect.kind != outcome_kind::caught)
            continue;
        // The board has ten entries for rows 4 to 14, so an index is not simply the row less 4:
        // reception, row 14, is the last at index 9.
        const int i = board_index(f.row);
        bool first = e.expect.rows[static_cast<std::size_t>(i)] == verdict::failed;
        // An earlier failure means the entry's message belongs to that row, not this one. The
        // interrupt row is passed over because the run continues after it: with PPPPPPPFFN,
        // transmission at index 8 still counts as the first failure despite the F at index 7.
        for (int j = 0; j < i && first; ++j)
            if (e.expect.rows[static_cast<std::size_t>(j)] == verdict::failed && BOARD_ROWS[static_cast<std::size_t>(j)].row != ROW_INTERRUPT)
                first = false;
        // Row and message must match in the same entry, since rows 10, 11, 13 and 14 each fail in
        // more than one way.
        if (first && e.expect.message == f.message)
            found = true;
    }
    EXPECT_TRUE(found) << "no catalog entry fails row " << f.row << " with the message \"" << f.message << "\"";
}

// A new failure message in the checks needs a row here as well as a catalog entry, or its coverage
// goes unchecked.
const failure_row FAILURE_ROWS[] = {
    {"buffer_data", 5, ""},
    {"buffer_address", 6, ""},
    {"ram", 7, ""},
    {"first_switch_reading", 9, ""},
    {"firmware_switch_reading", 10, "Timeout while waiting for firmware to initialise"},
    {"identity", 10, "Firmware seems to be suffering identity crisis"},
    {"version", 10, ""},
    {"several_present", 11, "multiple receiving stations found"},
    {"none_present", 11, "no other station found"},
    {"no_interrupt", 12, ""},
    {"retry_count", 13, "packetmover card transmission retry count exceeded"},
    {"answer_length", 13, "Transmission data errors - is cable upside down ?"},
    {"no_answer", 13, "No answer from master station - check the coordination cable and the master"},
    {"socket_open", 14, "Could not set up receive sockets properly"},
    {"socket_timeout", 14, "Timeout while waiting for messages"},
    {"collect", 14, "Could not receive message correctly"},
};

std::string failure_name(const testing::TestParamInfo<failure_row>& row) { return row.param.what; }

INSTANTIATE_TEST_SUITE_P(failure_tables, catalog_coverage, testing::ValuesIn(FAILURE_ROWS), failure_name);

// The master's row 20 has three texts; each must be some entry's expectation.
TEST(catalog, expects_every_master_message) {
    std::set<std::string> seen;
    for (const catalog_entry& e : fault_catalog_entries())
        if (e.expect.master_row20_matters)
            seen.insert(e.expect.master_row20.substr(0, e.expect.master_row20.find(" at ")));
    // A set counts a text once at most, so 1 means that at least one entry expects it, not exactly
    // one.
    EXPECT_EQ(seen.count("unable to service transmission request - can't find node"), 1u);
    EXPECT_EQ(seen.count("get message timed out"), 1u);
    EXPECT_EQ(seen.count("data error"), 1u);
}

} // namespace
