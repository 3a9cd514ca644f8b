// The plain output, for a pipe or CI: no escape sequence, only the screens as
// the terminal models show them and the verdicts read off the slave's board.
#include "faults/words.h"
#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// The label padded as the board pads it, so the verdicts line up.
void put_row(std::FILE* out, std::string_view label, std::string_view value) {
    put_text(out, label);
    // Padding fills STATUS_COLUMN - 1 characters, so the value starts at STATUS_COLUMN counted
    // from 1. A label that long or longer gets no space at all, and the value follows it directly.
    for (std::size_t n = label.size(); n < STATUS_COLUMN - 1; ++n)
        std::fputc(' ', out);
    put_text(out, value);
    std::fputc('\n', out);
}

} // namespace

void put_text(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

void print_plain_summary(std::FILE* out, const run_record& record) {
    const board_reading board = final_board(record);
    const run_setup& setup = record.setup;
    put_text(out, "==== verdicts (scenario ");
    put_text(out, visible(record.scenario));
    put_text(out, ") ====\n");
    put_row(out, "Scenario", visible(record.scenario) + (setup.description.empty() ? "" : ": " + visible(setup.description)));
    // An empty list prints this one line and the loop below adds nothing; otherwise each fault has
    // a line of its own.
    if (setup.faults.empty())
        put_row(out, "Faults", "none");
    // A scenario's fault says only that it came from there; another shows its origin and the text
    // as given, for example: slave:irq.dead (--fault irq.dead).
    for (const fault_given& f : setup.faults)
        put_row(out, "Fault", visible(f.canonical) + " (" + (f.from == "scenario" ? "from the scenario" : f.from + " " + visible(f.given)) + ")");
    put_row(out, "Seed", std::to_string(setup.seed));
    put_row(out, "Operator", visible(setup.op.empty() ? "automatic" : setup.op));
    put_row(out, "Bench", std::string("testbench ") + setup.version);
    if (!setup.command_line.empty())
        put_row(out, "Command line", visible(command_line_text(setup.command_line)));
    for (const row_verdict& r : board.rows)
        put_row(out, r.label, verdict_text(r.result));
    // The quotes make an empty message line show as a pair of quotes instead of a blank.
    put_row(out, "Message line", "\"" + board.message_line + "\"");
    // VT_NEVER means the halt did not come within the run, so the line is left out instead of
    // printing a meaningless time.
    if (record.slave_halted_at != VT_NEVER)
        put_row(out, "Slave halted at", format_duration(record.slave_halted_at));
    put_row(out, "Virtual duration", format_duration(record.duration));
    const std::string error = bench_error_of(record);
    if (!error.empty())
        put_row(out, "Bench error", visible(error, true));
    const int status = exit_status_of(record);
    // Any status other than the first two falls to the last text, so a new exit status needs its
    // own branch here.
    put_row(out, "Result", status == EXIT_ALL_PASSED    ? "every check passed"
                           : status == EXIT_CHECK_FAILED ? "a check failed or was not done"
                                                         : "the bench could not run the scenario");
    // first_failure_text gives an empty string when every row passed, and then no line is printed.
    if (const std::string first = first_failure_text(record); !first.empty())
        put_row(out, "First failure", visible(first, true));
    // Pushes out the buffered text now, so that output the program writes elsewhere afterwards
    // can't appear ahead of it.
    std::fflush(out);
}

void print_plain_report(std::FILE* out, const run_record& record) {
    // Walks every station in the record's order, so one beyond the slave and master gets its
    // screen printed too.
    for (const station_record& s : record.stations) {
        put_text(out, "==== ");
        put_text(out, visible(s.name));
        put_text(out, " ====\n");
        for (const std::string& line : screen_lines(s.screen)) {
            put_text(out, line);
            std::fputc('\n', out);
        }
    }
    print_plain_summary(out, record);
}
