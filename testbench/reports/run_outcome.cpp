// How a run came out, as every report tells it: the final board, the exit
// status and the bench's own error.
#include <cstdio>

#include "testbench/reports/reports.h"

using namespace sim;

// Reduces a run_record to the answers the reports share: the slave's final board, the exit status,
// the bench's error and the first row that did not pass. The exit status and the first failure
// both go through final_board, which reads the slave's screen afresh at each call, so nothing is
// cached and the answers follow the record as it stands. bench_error_of gives each abnormal end a
// default text, which first_failure_text adds to rows left without a result. Times and command
// lines are put into words here as well.
const station_record* find_station(const run_record& record, std::string_view name) {
    // The result points into record.stations, so it holds only while that vector is neither
    // changed nor destroyed. Of two stations with one name the first is found.
    for (const station_record& s : record.stations)
        if (s.name == name)
            return &s;
    return nullptr;
}

board_reading final_board(const run_record& record) {
    if (const station_record* slave = find_station(record, "slave"))
        return read_board(slave->screen);
    // A model that was fed nothing is read instead, so callers need no case for a missing slave.
    return read_board(console_model{});
}

const char* run_end_name(run_end e) {
    switch (e) {
    case run_end::slave_halted:
        return "slave_halted";
    case run_end::virtual_bound:
        return "virtual_bound";
    case run_end::station_failed:
        return "station_failed";
    case run_end::interrupted:
        return "interrupted";
    case run_end::wall_timeout:
        return "wall_timeout";
    }
    return "unknown";
}

int exit_status_of(const run_record& record) {
    // The end is tested before the board: an interrupted run gives 2 even if all its rows had
    // passed by then.
    if (record.end != run_end::slave_halted)
        return EXIT_BENCH_ERROR;
    return all_passed(final_board(record)) ? EXIT_ALL_PASSED : EXIT_CHECK_FAILED;
}

std::string bench_error_of(const run_record& record) {
    switch (record.end) {
    // A normal end has no default text, so an empty error stays empty, which callers take to mean
    // no bench error.
    case run_end::slave_halted:
        return record.error;
    case run_end::virtual_bound:
        return record.error.empty() ? "the run exceeded its bound in virtual time" : record.error;
    case run_end::station_failed:
        return record.error.empty() ? "a station stopped" : record.error;
    case run_end::interrupted:
        return record.error.empty() ? "interrupted" : record.error;
    case run_end::wall_timeout:
        return record.error.empty() ? "the run went on longer than its --timeout in wall time" : record.error;
    }
    return record.error;
}

std::string format_seconds(vtime t) {
    char text[48];
    // A time of 3 s and 42 us gives 3 and 42, printed as 3.000042; without the zero padding it
    // would read 3.42. Anything below a microsecond is cut off, not rounded.
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(t / VT_S),
                  static_cast<unsigned long long>(t % VT_S / VT_US));
    return text;
}

std::string format_duration(vtime t) { return format_seconds(t) + " s"; }

std::string first_failure_text(const run_record& record) {
    const board_reading board = final_board(record);
    const std::string error = bench_error_of(record);
    // Each text must begin with the row's label and a space: junit_report compares that start to
    // tell whether a row not done is itself the first failure.
    for (const row_verdict& r : board.rows) {
        const std::string label(r.label);
        switch (r.result) {
        case verdict::passed:
            continue;
        case verdict::failed:
            return label + " failed" +
                   (board.message_line.empty() ? " (the message line is empty)" : ": \"" + board.message_line + "\"");
        case verdict::testing:
            return label + " was still testing when the run ended" + (error.empty() ? "" : ": " + error);
        case verdict::not_done:
            return label + " was not done" + (error.empty() ? "" : ": " + error);
        }
    }
    return "";
}

std::string command_line_text(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& a : arguments) {
        if (!out.empty())
            out += ' ';
        // An empty argument is not plain, so it comes out as a pair of quotes; unquoted it would
        // vanish from the line.
        bool plain = !a.empty();
        for (const char c : a)
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              std::string_view("_@%+=:,./-").find(c) != std::string_view::npos);
        if (plain) {
            out += a;
            continue;
        }
        out += '\'';
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (const char c : a)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    }
    return out;
}
