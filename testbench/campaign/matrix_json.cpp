// The matrix as JSON: every run with its expectation and observation in
// full (and for a memory fault what the textbook March tests make of it),
// the classes, the kit beside the March tests per memory fault model, and
// the campaign's exit status.
#include <array>

#include <nlohmann/json.hpp>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/reports.h"

using namespace sim;

namespace {

// Board label -> verdict; nlohmann::json keeps keys sorted.
nlohmann::json rows_json(const std::array<verdict, BOARD_ROW_COUNT>& rows) {
    nlohmann::json j = nlohmann::json::object();
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        j[std::string(BOARD_ROWS[i].label)] = verdict_text(rows[i]);
    return j;
}

nlohmann::json expected_json(const expected_outcome& e) {
    nlohmann::json j;
    j["kind"] = outcome_kind_text(e.kind);
    j["summary"] = expected_summary(e);
    j["rows"] = rows_json(e.rows);
    j["message_line"] = e.message;
    if (e.master_row20_matters)
        j["master_row20"] = e.master_row20;
    j["reason"] = e.reason;
    return j;
}

nlohmann::json observed_json(const observed_outcome& o) {
    nlohmann::json j;
    j["summary"] = observed_summary(o);
    const std::optional<outcome_kind> kind = observed_kind(o);
    j["kind"] = kind ? outcome_kind_text(*kind) : "bench error";
    j["rows"] = rows_json(o.rows);
    j["message_line"] = o.message;
    j["master_row20"] = o.master_row20;
    j["end"] = run_end_name(o.end);
    j["virtual_time_us"] = o.duration / VT_US;
    j["error"] = o.error;
    return j;
}

} // namespace

std::string matrix_json(const std::vector<campaign_result>& results) {
    nlohmann::json j;
    nlohmann::json runs = nlohmann::json::array();
    for (const campaign_result& r : results) {
        nlohmann::json run;
        run["scenario"] = r.item.name;
        run["class"] = r.item.fault_class;
        run["fault"] = r.item.fault;
        run["expected"] = r.item.expect ? expected_json(*r.item.expect) : nlohmann::json(nullptr);
        run["observed"] = observed_json(r.observed);
        run["match"] = r.item.expect ? nlohmann::json(r.matches()) : nlohmann::json(nullptr);
        run["differences"] = r.differences;
        run["textbook"] = r.item.textbook ? nlohmann::json{{"model", r.item.memory_model},
                                                           {"march_c_minus", r.item.textbook->march_c_minus},
                                                           {"mats_plus", r.item.textbook->mats_plus}}
                                          : nlohmann::json(nullptr);
        runs.push_back(run);
    }
    j["runs"] = runs;
    nlohmann::json classes = nlohmann::json::array();
    for (const class_coverage& c : coverage_by_class(results)) {
        nlohmann::json by = nlohmann::json::object();
        for (const auto& [label, count] : c.caught_by)
            by[label] = count;
        classes.push_back({{"class", c.fault_class},
                           {"runs", c.faults},
                           {"caught", c.caught},
                           {"hangs", c.hangs},
                           {"escaped", c.escaped},
                           {"passes", c.passed},
                           {"mismatches", c.mismatches},
                           {"bench_errors", c.bench_errors},
                           {"caught_by", by},
                           {"memory_faults", c.memory_faults},
                           {"march_c_minus", c.march_c_minus},
                           {"mats_plus", c.mats_plus}});
    }
    j["classes"] = classes;
    nlohmann::json textbook = nlohmann::json::array();
    for (const textbook_coverage& t : textbook_comparison(results))
        textbook.push_back({{"model", t.model},
                            {"runs", t.runs},
                            {"kit", t.kit},
                            {"march_c_minus", t.march_c_minus},
                            {"mats_plus", t.mats_plus}});
    j["textbook"] = textbook;
    j["exit_status"] = campaign_exit_status(results);
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
