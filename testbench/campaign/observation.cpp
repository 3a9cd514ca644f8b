// Reading a run's observation off its record, and its text on the worker's socket.
#include "testbench/campaign/observation.h"

#include <nlohmann/json.hpp>

#include "testbench/reports/reports.h"

using namespace sim;

// Compares with what run_end_name gives, so the texts are spelled in one place only. A new run_end
// must join this list, or observed_from_json refuses every record that carries it. On false, e
// keeps its value.
bool run_end_from_text(const std::string& s, run_end& e) {
    for (run_end candidate : {run_end::slave_halted, run_end::virtual_bound, run_end::station_failed, run_end::interrupted,
                              run_end::wall_timeout}) {
        if (s == run_end_name(candidate)) {
            e = candidate;
            return true;
        }
    }
    return false;
}

// Works as run_end_from_text does, with verdict_text as the source of the spellings; a verdict
// left out of the list cannot be read back.
bool verdict_from_text(const std::string& s, verdict& v) {
    for (verdict candidate : {verdict::passed, verdict::failed, verdict::not_done, verdict::testing}) {
        if (s == verdict_text(candidate)) {
            v = candidate;
            return true;
        }
    }
    return false;
}

namespace {

// Cuts the map at its newlines and keeps empty rows, so a row's index stays its screen row. Text
// after the last newline would be dropped: "##\n\n#\n" gives "##", "" and "#".
std::vector<std::string> reverse_rows(const console_model& screen) {
    std::vector<std::string> rows;
    const std::string map = screen.reverse_map();
    std::size_t at = 0;
    for (std::size_t nl = map.find('\n'); nl != std::string::npos; nl = map.find('\n', at)) {
        rows.push_back(map.substr(at, nl - at));
        at = nl + 1;
    }
    return rows;
}

// Only '#' and ' ', as reverse_rows makes them.
bool reverse_rows_from_json(const nlohmann::json& j, const char* key, std::vector<std::string>& rows) {
    // A missing key or a wrong type throws here; observed_from_json catches it and turns it into
    // false.
    rows = j.at(key).get<std::vector<std::string>>();
    for (const std::string& r : rows)
        if (r.find_first_not_of("# ") != std::string::npos)
            return false;
    return true;
}

} // namespace

// A record exists only for a run that took place, so ran is set without a test. wall_seconds is
// left at 0, as the record is not asked for host time.
observed_outcome observe(const run_record& record) {
    observed_outcome o;
    o.ran = true;
    o.end = record.end;
    const board_reading board = final_board(record);
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        o.rows[i] = board.rows[i].result;
        o.cells[i] = board.rows[i].cell;
    }
    o.message = board.message_line;
    // A station that is not in the record leaves its screen and reverse rows empty, which is how a
    // run without a master shows.
    if (const station_record* slave = find_station(record, "slave")) {
        o.slave_screen = screen_lines(slave->screen);
        o.slave_reverse = reverse_rows(slave->screen);
    }
    if (const station_record* master = find_station(record, "master")) {
        o.master_screen = screen_lines(master->screen);
        o.master_reverse = reverse_rows(master->screen);
        o.master_row20 = screen_row_trimmed(master->screen, MASTER_MESSAGE_ROW);
    }
    o.error = bench_error_of(record);
    o.duration = record.duration;
    return o;
}

std::string observed_to_json(const observed_outcome& o) {
    nlohmann::json j;
    j["ran"] = o.ran;
    j["end"] = run_end_name(o.end);
    nlohmann::json rows = nlohmann::json::array();
    nlohmann::json cells = nlohmann::json::array();
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        rows.push_back(verdict_text(o.rows[i]));
        cells.push_back(o.cells[i]);
    }
    j["rows"] = rows;
    j["cells"] = cells;
    j["message"] = o.message;
    j["master_row20"] = o.master_row20;
    j["slave_screen"] = o.slave_screen;
    j["master_screen"] = o.master_screen;
    j["slave_reverse"] = o.slave_reverse;
    j["master_reverse"] = o.master_reverse;
    j["error"] = o.error;
    // The division drops any part below a whole microsecond, so a duration read back can be
    // slightly shorter than the one observed.
    j["virtual_time_us"] = o.duration / VT_US;
    // Screen texts may hold bytes that are not valid UTF-8. The default handler would throw on
    // them; replace puts U+FFFD in their place. Indent -1 keeps the text on one line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Everything is read into a local r and moved to o as the last step, so o is unchanged whenever
// the result is false.
bool observed_from_json(const std::string& text, observed_outcome& o) {
    // With exceptions switched off, a syntax error gives a discarded value, which the next line
    // tests.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return false;
    try {
        observed_outcome r;
        r.ran = j.at("ran").get<bool>();
        if (!run_end_from_text(j.at("end").get<std::string>(), r.end))
            return false;
        const auto& rows = j.at("rows");
        const auto& cells = j.at("cells");
        // The sizes must be checked before the loop, because indexing a const JSON array past its
        // end is undefined and does not throw.
        if (rows.size() != BOARD_ROW_COUNT || cells.size() != BOARD_ROW_COUNT)
            return false;
        for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
            if (!verdict_from_text(rows[i].get<std::string>(), r.rows[i]))
                return false;
            r.cells[i] = cells[i].get<std::string>();
        }
        r.message = j.at("message").get<std::string>();
        r.master_row20 = j.at("master_row20").get<std::string>();
        r.slave_screen = j.at("slave_screen").get<std::vector<std::string>>();
        r.master_screen = j.at("master_screen").get<std::vector<std::string>>();
        if (!reverse_rows_from_json(j, "slave_reverse", r.slave_reverse) ||
            !reverse_rows_from_json(j, "master_reverse", r.master_reverse))
            return false;
        r.error = j.at("error").get<std::string>();
        // Undoes the division in observed_to_json, so the two must keep using the same unit.
        r.duration = j.at("virtual_time_us").get<vtime>() * VT_US;
        o = std::move(r);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}
