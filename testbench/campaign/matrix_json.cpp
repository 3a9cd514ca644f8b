// The matrix as JSON: every run with its expectation and observation in
// full (and for a memory fault what the textbook March tests make of it),
// the classes, the kit beside the March tests per memory fault model, and
// the campaign's exit status.
//
// The document is written as nlohmann::json would write it whole (keys
// sorted, indented by two), one run at a time: the classes and the exit
// status first (a pass over the runs each), with what ran and how the
// report was made, then the runs, then whether the campaign was stopped and
// the textbook comparison (a pass over the runs).
#include <sstream>

#include <nlohmann/json.hpp>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/run_json.h"
#include "testbench/reports/reports.h"

namespace {

std::string dumped(const nlohmann::json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

// Text dumped at the top, moved in by `by` spaces on every line, or on every
// line after the first (a value that follows its key).
std::string indented(const std::string& text, std::size_t by, bool first_line) {
    const std::string pad(by, ' ');
    std::string out = first_line ? pad : std::string();
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += pad;
    }
    return out;
}

nlohmann::json classes_json(const std::vector<class_coverage>& classes) {
    nlohmann::json all = nlohmann::json::array();
    for (const class_coverage& c : classes) {
        nlohmann::json by = nlohmann::json::object();
        for (const auto& [label, count] : c.caught_by)
            by[label] = count;
        all.push_back({{"class", c.fault_class},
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
    return all;
}

nlohmann::json textbook_json(const campaign_runs& results) {
    nlohmann::json textbook = nlohmann::json::array();
    for (const textbook_coverage& t : textbook_comparison(results))
        textbook.push_back({{"model", t.model},
                            {"runs", t.runs},
                            {"kit", t.kit},
                            {"march_c_minus", t.march_c_minus},
                            {"mats_plus", t.mats_plus}});
    return textbook;
}

nlohmann::json campaign_json(const campaign_spec& c) {
    if (c.random > 0)
        return {{"kind", "random"}, {"faults", c.random}, {"seed", c.seed}};
    return {{"kind", "catalog"}, {"only", c.only}};
}

// The runs of the whole campaign: a shard's or a stopped campaign's are
// more than its report holds.
std::size_t whole_runs(const matrix_notes& notes, std::size_t runs) {
    if (notes.whole > 0)
        return notes.whole;
    return notes.stopped.empty() ? runs : notes.planned;
}

// What ran, the same for a campaign made whole, its shards and their merge.
nlohmann::json what_ran_json(const matrix_notes& notes, std::size_t runs) {
    nlohmann::json j = campaign_json(notes.campaign);
    j["runs"] = whole_runs(notes, runs);
    j["bench_version"] = BENCH_VERSION;
    return j;
}

nlohmann::json shard_json(const matrix_notes& notes, std::size_t shard, std::size_t shards, std::size_t runs) {
    return {{"index", shard}, {"count", shards}, {"runs", whole_runs(notes, runs)}, {"campaign", campaign_json(notes.campaign)}};
}

// How the report was made: the command line, which shard, or the shards merged.
nlohmann::json provenance_json(const matrix_notes& notes, std::size_t runs) {
    nlohmann::json j = {{"command_line", notes.command_line}};
    if (notes.shard > 0)
        j["shard"] = shard_json(notes, notes.shard, notes.shards, runs);
    if (!notes.merged.empty()) {
        nlohmann::json shards = nlohmann::json::array();
        for (const matrix_notes::merged_shard& m : notes.merged)
            shards.push_back({{"command_line", m.command_line}, {"shard", shard_json(notes, m.shard, notes.merged.size(), runs)}});
        j["shards"] = shards;
    }
    return j;
}

// The members after "runs", in the order of their keys.
nlohmann::json notes_json(const matrix_notes& notes, std::size_t runs) {
    nlohmann::json j = nlohmann::json::object();
    if (!notes.stopped.empty())
        j["stopped"] = {{"reason", notes.stopped}, {"finished", runs}, {"runs", notes.planned}};
    return j;
}

} // namespace

void write_matrix_json(std::ostream& out, const campaign_runs& results, const matrix_notes& notes) {
    nlohmann::json head;
    head["campaign"] = what_ran_json(notes, results.size());
    head["provenance"] = provenance_json(notes, results.size());
    head["classes"] = classes_json(coverage_by_class(results));
    head["exit_status"] = notes.stopped.empty() ? campaign_exit_status(results) : EXIT_BENCH_ERROR;
    std::string text = dumped(head);
    text.resize(text.size() - 2); // the closing "\n}": the runs come before it
    out << text << ",\n  \"runs\": [";
    bool first = true;
    for (const campaign_result& r : results) {
        out << (first ? "\n" : ",\n") << indented(dumped(run_to_json(r)), 4, true);
        first = false;
    }
    out << (first ? "]" : "\n  ]");
    nlohmann::json told = notes_json(notes, results.size());
    told["textbook"] = textbook_json(results);
    for (const auto& [key, value] : told.items())
        out << ",\n  " << dumped(nlohmann::json(key)) << ": " << indented(dumped(value), 2, false);
    out << "\n}\n";
}

std::string matrix_json(const campaign_runs& results) {
    std::ostringstream out;
    write_matrix_json(out, results);
    return out.str();
}
