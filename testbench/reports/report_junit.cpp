// The JUnit XML report of one run: one testcase per board row, a failure for
// each row that did not pass, the bench's own error as the suite's.
#include "testbench/reports/junit_document.h"
#include "testbench/reports/reports.h"

using namespace sim;

std::string junit_report(const run_record& record) {
    const board_reading board = final_board(record);
    junit_suite suite;
    suite.name = "testbench." + record.scenario;
    suite.time = record.duration;
    suite.error = bench_error_of(record);
    for (const row_verdict& r : board.rows) {
        junit_case c;
        c.classname = suite.name;
        c.name = std::string(r.label);
        if (r.result != verdict::passed) {
            c.result = junit_result::failure;
            c.message = verdict_text(r.result);
            if (!board.message_line.empty())
                c.message += ": " + board.message_line;
            c.type = verdict_text(r.result);
            c.text = "row " + std::to_string(r.row) + " shows \"" + r.cell + "\"\nmessage line: \"" + board.message_line + "\"\n";
            if (!suite.error.empty())
                c.text += "bench: " + suite.error + "\n";
        }
        suite.cases.push_back(std::move(c));
    }
    return junit_xml(suite);
}
