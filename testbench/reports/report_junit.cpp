// The JUnit XML report of one run: what ran as the suite's properties, one
// testcase per board row (a failure for a row that failed, an error for one
// the run left testing, skipped for one not done), each with the time its
// check took in virtual seconds, the bench's own error as the suite's.
#include "testbench/reports/junit_document.h"
#include "testbench/reports/reports.h"
#include "testbench/reports/session_timeline.h"

using namespace sim;

namespace {

std::vector<junit_property> properties_of(const run_record& record) {
    const run_setup& setup = record.setup;
    std::vector<junit_property> p{{"scenario", record.scenario}};
    if (!setup.description.empty())
        p.push_back({"description", setup.description});
    for (const fault_given& f : setup.faults)
        p.push_back({"fault", f.canonical + " (" + (f.from == "scenario" ? "from the scenario" : f.from + " " + f.given) + ")"});
    p.push_back({"seed", std::to_string(setup.seed)});
    p.push_back({"operator", setup.op});
    p.push_back({"bench_version", setup.version});
    if (!setup.command_line.empty())
        p.push_back({"command_line", command_line_text(setup.command_line)});
    p.push_back({"end", run_end_name(record.end)});
    return p;
}

} // namespace

std::string junit_report(const run_record& record) {
    const board_reading board = final_board(record);
    junit_suite suite;
    suite.name = "testbench." + record.scenario;
    suite.time = record.duration;
    suite.error = bench_error_of(record);
    suite.properties = properties_of(record);
    const std::string first = first_failure_text(record);
    const station_record* slave = find_station(record, "slave");
    const std::vector<timeline_band> bands = slave != nullptr ? check_bands(*slave, record.duration) : std::vector<timeline_band>{};
    for (const row_verdict& r : board.rows) {
        junit_case c;
        c.classname = suite.name;
        c.name = std::string(r.label);
        // The check's time on the board, in virtual seconds: from " testing ...." to its verdict; none for a row never begun.
        c.time = 0;
        for (const timeline_band& b : bands)
            if (b.row == r.row)
                c.time = b.end - b.start;
        c.text = "row " + std::to_string(r.row) + " shows \"" + r.cell + "\"\nmessage line: \"" + board.message_line + "\"\n";
        if (!suite.error.empty())
            c.text += "bench: " + suite.error + "\n";
        switch (r.result) {
        case verdict::passed:
            c.text.clear();
            break;
        case verdict::failed:
            c.result = junit_result::failure;
            c.message = "failed";
            if (!board.message_line.empty())
                c.message += ": " + board.message_line;
            c.type = verdict_text(r.result);
            break;
        case verdict::testing:
            c.result = junit_result::error;
            c.message = "still testing when the run ended";
            if (!suite.error.empty())
                c.message += ": " + suite.error;
            c.type = verdict_text(r.result);
            break;
        case verdict::not_done:
            // The board stops at the first check that fails: the rows below it never ran.
            c.result = junit_result::skipped;
            c.message = "not done";
            if (first.rfind(c.name + " ", 0) == 0)
                c.message += suite.error.empty() ? "" : ": " + suite.error;
            else
                c.message += ", the run stopped before it: " + first;
            break;
        }
        suite.cases.push_back(std::move(c));
    }
    return junit_xml(suite);
}
