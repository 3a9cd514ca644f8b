// Judging runs by the board, as the operator reads it.
#include "testbench/campaign/judging.h"

#include <algorithm>

#include "testbench/reports/reports.h"

namespace {

// How a run ended, as a person would say it.
const char* end_words(run_end e) {
    // A value outside the enum matches no case and reaches the return at the end, so callers get
    // words to append and not a null pointer.
    switch (e) {
    case run_end::slave_halted:
        return "the slave halting under its banner";
    case run_end::virtual_bound:
        return "running into its bound in virtual time";
    case run_end::station_failed:
        return "a station failing";
    case run_end::interrupted:
        return "being interrupted";
    case run_end::wall_timeout:
        return "running past its timeout in wall time";
    }
    return "the slave halting under its banner";
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// i is an index in BOARD_ROWS, not a screen row; the screen row comes from the entry itself, as in
// row 6 "Buffer ram address test".
std::string row_name(std::size_t i) {
    return "row " + std::to_string(BOARD_ROWS[i].row) + " " + in_quotes(std::string(BOARD_ROWS[i].label));
}

// index must not be the -1 that first_row gives for no match, since the cast would make a huge
// index of it. Callers either test for it or rely on observed_kind having found such a row.
std::string label_of(int index) { return std::string(BOARD_ROWS[static_cast<std::size_t>(index)].label); }

// The pointer leads into o and is good only while o lives. Any other station name gives nullptr,
// which compare_outcome treats as an empty line.
const std::vector<std::string>* screen_of(const observed_outcome& o, const std::string& station) {
    if (station == "slave")
        return &o.slave_screen;
    if (station == "master")
        return &o.master_screen;
    return nullptr;
}

std::string not_run(const observed_outcome& o) { return not_run_difference(o.error); }

} // namespace

std::string not_run_difference(const std::string& error) { return "the bench could not run it: " + error; }

// An escape looks just like a pass on the board, so this never returns escapes; telling the two
// apart takes the item's expectation.
std::optional<outcome_kind> observed_kind(const observed_outcome& o) {
    if (!o.ran)
        return std::nullopt;
    if (o.end == run_end::slave_halted) {
        if (first_row(o.rows, verdict::failed) >= 0)
            return outcome_kind::caught;
        if (std::all_of(o.rows.begin(), o.rows.end(), [](verdict v) { return v == verdict::passed; }))
            return outcome_kind::passes;
        // Halted with no failed row and yet not every row passed, for instance with one left not
        // done: neither caught nor passes.
        return std::nullopt;
    }
    // At the bound, a row still testing decides, even if an earlier row shows failed: such a run
    // hangs and is not counted as caught.
    if (o.end == run_end::virtual_bound && first_row(o.rows, verdict::testing) >= 0)
        return outcome_kind::hangs;
    return std::nullopt;
}

std::string observed_summary(const observed_outcome& o) {
    const std::optional<outcome_kind> kind = observed_kind(o);
    if (!kind) {
        // A halted run without a kind is told by its first row not done. If there is none, the
        // bench error line below names the end instead.
        if (o.ran && o.end == run_end::slave_halted) {
            const int i = first_row(o.rows, verdict::not_done);
            if (i >= 0)
                return "halted with " + label_of(i) + " not done";
        }
        return "bench error: " + (o.error.empty() ? std::string("the run ended by ") + end_words(o.end) : o.error);
    }
    // observed_kind chose the kind by finding the very row looked up here, so label_of gets a
    // valid index.
    switch (*kind) {
    case outcome_kind::caught:
        return "caught by " + label_of(first_row(o.rows, verdict::failed));
    case outcome_kind::hangs:
        return "hangs in " + label_of(first_row(o.rows, verdict::testing));
    case outcome_kind::passes:
    case outcome_kind::escapes:
        return "passes";
    }
    return "passes";
}

std::vector<std::string> compare_outcome(const expected_outcome& e, const observed_outcome& o) {
    std::vector<std::string> d;
    // A run that was not made gives this one difference; comparing its rows and screens as well
    // would only bury the cause.
    if (!o.ran) {
        d.push_back(not_run(o));
        return d;
    }
    // Only a hang is expected to use up its virtual time; the other three kinds expect the slave
    // to halt.
    const run_end expected_end = e.kind == outcome_kind::hangs ? run_end::virtual_bound : run_end::slave_halted;
    // A wrong end does not stop the comparison: the rows below still show how far the run came.
    if (o.end != expected_end) {
        std::string line = std::string("expected the run to end by ") + end_words(expected_end) + ", it ended by " + end_words(o.end);
        if (!o.error.empty())
            line += ": " + o.error;
        d.push_back(line);
    }
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        if (e.rows[i] == o.rows[i])
            continue;
        d.push_back(row_name(i) + ": expected " + verdict_text(e.rows[i]) + ", came " + verdict_text(o.rows[i]) + " (cell " +
                    in_quotes(o.cells[i]) + ")");
    }
    if (e.message != o.message)
        d.push_back("message line: expected " + in_quotes(e.message) + ", came " + in_quotes(o.message));
    if (e.master_row20_matters && e.master_row20 != o.master_row20)
        d.push_back("master row 20: expected " + in_quotes(e.master_row20) + ", came " + in_quotes(o.master_row20));
    for (const cell_expectation& c : e.cells) {
        const int i = board_index(c.row);
        // A row that is not on the board has no cell and reads as empty, so it differs unless the
        // expected text is empty too.
        const std::string came = i >= 0 ? o.cells[static_cast<std::size_t>(i)] : std::string();
        if (came != c.text)
            d.push_back("row " + std::to_string(c.row) + " status cell: expected " + in_quotes(c.text) + ", came " + in_quotes(came));
    }
    for (const line_expectation& l : e.lines) {
        const std::vector<std::string>* screen = screen_of(o, l.station);
        std::string came;
        // Rows count from 1 and the vector from 0. The test for at least 1 comes before the cast,
        // which would turn a negative row into a huge number; a row past the stored lines leaves
        // came empty.
        if (screen != nullptr && l.row >= 1 && static_cast<std::size_t>(l.row) <= screen->size())
            came = (*screen)[static_cast<std::size_t>(l.row - 1)];
        if (came != l.text)
            d.push_back(l.station + " row " + std::to_string(l.row) + ": expected " + in_quotes(l.text) + ", came " + in_quotes(came));
    }
    return d;
}

std::vector<std::string> judge(const campaign_item& item, const observed_outcome& o) {
    if (item.expect)
        return compare_outcome(*item.expect, o);
    if (!o.ran)
        return {not_run(o)};
    return {};
}

run_standing standing_of(const campaign_result& r) {
    // This must come before the look at the differences: judge gives a run that was not made a
    // difference too, and it would otherwise stand as not_as_expected.
    if (!r.observed.ran)
        return run_standing::not_run;
    if (!r.differences.empty())
        return run_standing::not_as_expected;
    return r.item.expect ? run_standing::as_expected : run_standing::observed_only;
}

const standing_label& standing_label_of(run_standing s) {
    // Indexed by the enum's value, so the entries must keep the order of run_standing. A value
    // past the end takes the last label, not_run.
    static constexpr standing_label LABELS[] = {
        {"as_expected", "yes", "yes"},
        {"not_as_expected", "NO", "NO"},
        {"observed_only", "observed only", "-"},
        {"not_run", "not run", "ERROR"},
    };
    const auto i = static_cast<std::size_t>(s);
    return LABELS[i < std::size(LABELS) ? i : std::size(LABELS) - 1];
}

standing_counts count_standings(const campaign_runs& results) {
    standing_counts n;
    for (const campaign_result& r : results) {
        switch (standing_of(r)) {
        case run_standing::as_expected:
            ++n.as_expected;
            break;
        case run_standing::not_as_expected:
            ++n.not_as_expected;
            break;
        case run_standing::observed_only:
            ++n.observed_only;
            break;
        case run_standing::not_run:
            ++n.not_run;
            break;
        }
    }
    return n;
}

int campaign_exit_status(const campaign_runs& results) {
    bool mismatch = false;
    for (const campaign_result& r : results) {
        // A bench failure outranks mismatches, even ones already seen: a mismatch in run 1 and an
        // interrupted run 3 give EXIT_BENCH_ERROR. That is why a mismatch is only noted while the
        // loop goes on.
        if (!r.observed.ran || r.observed.end == run_end::station_failed || r.observed.end == run_end::interrupted)
            return EXIT_BENCH_ERROR;
        if (!r.differences.empty())
            mismatch = true;
    }
    return mismatch ? EXIT_CHECK_FAILED : EXIT_ALL_PASSED;
}
