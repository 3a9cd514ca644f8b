// The JSON report. A console can hold any byte (and a pty read can split a
// character), so strings are dumped with invalid UTF-8 replaced, never thrown on.
#include <nlohmann/json.hpp>

#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// Turns one run_record into a single JSON object. The slave's board is read once and feeds the
// verdicts, the rows and the message line, while the end, exit status, error and first failure
// come from the helpers the other reports share. The whole tree is ordered_json, so keys come out
// in the order they are set here. Each screen goes through one helper that gives an array of lines
// whether or not the station exists.
nlohmann::ordered_json screen_json(const station_record* station) {
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    if (station != nullptr) {
        for (const std::string& line : screen_lines(station->screen))
            lines.push_back(line);
    } else {
        // A run without that station still gives SCREEN_ROWS empty strings, so a reader can index
        // the rows without a special case.
        for (int row = 0; row < SCREEN_ROWS; ++row)
            lines.push_back("");
    }
    return lines;
}

} // namespace

std::string json_report(const run_record& record) {
    const board_reading board = final_board(record);
    nlohmann::ordered_json report;
    report["scenario"] = record.scenario;
    const run_setup& setup = record.setup;
    report["description"] = setup.description;
    nlohmann::ordered_json faults = nlohmann::ordered_json::array();
    for (const fault_given& f : setup.faults)
        faults.push_back({{"from", f.from}, {"given", f.given}, {"canonical", f.canonical}});
    report["faults"] = faults;
    report["seed"] = setup.seed;
    report["operator"] = setup.op;
    report["bench_version"] = setup.version;
    report["command_line"] = setup.command_line;
    nlohmann::ordered_json verdicts = nlohmann::ordered_json::object();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // The object is keyed by label for quick lookup; the array keeps the board's order and adds
    // the row number and cell text.
    for (const row_verdict& r : board.rows) {
        verdicts[std::string(r.label)] = verdict_text(r.result);
        rows.push_back({{"row", r.row}, {"label", std::string(r.label)}, {"verdict", verdict_text(r.result)}, {"cell", r.cell}});
    }
    report["verdicts"] = verdicts;
    report["rows"] = rows;
    report["message_line"] = board.message_line;
    report["slave_screen"] = screen_json(find_station(record, "slave"));
    report["master_screen"] = screen_json(find_station(record, "master"));
    nlohmann::ordered_json stations = nlohmann::ordered_json::array();
    for (const station_record& s : record.stations)
        stations.push_back({{"name", s.name}, {"halted", s.halted}, {"last_activity", s.last_activity}});
    report["stations"] = stations;
    report["end"] = run_end_name(record.end);
    // Both branches are made ordered_json because the conditional operator needs one common type.
    // VT_NEVER becomes null so that it can't be read as a real instant.
    report["slave_halted_us"] = record.slave_halted_at == VT_NEVER ? nlohmann::ordered_json(nullptr)
                                                                   : nlohmann::ordered_json(record.slave_halted_at / VT_US);
    report["virtual_time_us"] = record.duration / VT_US;
    report["trace_sha256"] = trace_sha256(record);
    report["exit_status"] = exit_status_of(record);
    report["error"] = bench_error_of(record);
    report["first_failure"] = first_failure_text(record);
    // The default error handler would throw on the first invalid byte and lose the whole report.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
