#pragma once
// A run's golden: three files side by side under tests/golden, one job each.
//
//   NAME.txt          the digests (exit status, end, virtual time, trace,
//                     report and recording sha256): the verdict
//   NAME.trace.jsonl  the trace as the bench's --trace file writes it
//   NAME.report.json  the JSON report without its command line, a key a line
//
// The digests decide whether a run is as recorded; the texts say what moved
// when it is not: the digest lines that differ, the first trace line that
// differs (its number, the recorded line and the new one) and the report's
// keys whose values changed (their JSON pointer, the recorded value and the
// new one, cut short). The recording is kept as its digest only: a moved
// recording follows a moved screen, which the report shows.
//
// KIT_UPDATE_GOLDENS=1 (digest_runs::updating_goldens) writes all three
// files; the diff of the golden directory then shows the lines and keys that
// moved, one scenario a file.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/testbench/bench_files.h"
#include "tests/testbench/digest_runs.h"

namespace digest_golden {

struct golden_files {
    std::string digests;
    std::string trace;
    std::string report;
};

// The golden whose files are base.txt, base.trace.jsonl and base.report.json.
inline golden_files golden_at(const std::string& base) {
    return {base + ".txt", base + ".trace.jsonl", base + ".report.json"};
}

// The golden of a built-in or catalog scenario, under tests/golden/digests.
inline golden_files scenario_golden(const std::string& scenario) {
    return golden_at(std::string(KIT_GOLDEN_DIR) + "/digests/" + scenario);
}

inline void write_golden(const golden_files& g, const digest_runs::digest_result& run) {
    std::filesystem::create_directories(std::filesystem::path(g.digests).parent_path());
    std::ofstream(g.digests, std::ios::binary) << run.lines;
    std::ofstream(g.trace, std::ios::binary) << run.trace;
    std::ofstream(g.report, std::ios::binary) << run.report;
}

// A value as a message shows it: at most `most` bytes, and the length of
// what was left out.
inline std::string abbreviated(const std::string& text, std::size_t most = 120) {
    if (text.size() <= most)
        return text;
    return text.substr(0, most) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The first line where two texts part: its number, the expected line and the
// actual one; empty when they are the same.
inline std::string first_line_difference(const std::string& want, const std::string& got) {
    if (want == got)
        return "";
    std::istringstream a(want), b(got);
    std::string x, y;
    for (std::size_t line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, x));
        const bool more_b = static_cast<bool>(std::getline(b, y));
        if (!more_a && !more_b)
            return "they differ only in the end of their last line";
        if (!more_a || !more_b || x != y) {
            const std::string none = "(none: the text ends at line " + std::to_string(line - 1) + ")";
            return "line " + std::to_string(line) + "\n    expected: " + (more_a ? abbreviated(x, 400) : none) +
                   "\n    actual:   " + (more_b ? abbreviated(y, 400) : none);
        }
    }
}

// The keys of a JSON text whose values differ from the expected one's, a
// line each: its JSON pointer, the expected value and the actual one, cut
// short; at most `most` keys, and how many more. Empty when they are equal.
inline std::string changed_keys(const std::string& want_text, const std::string& got_text, std::size_t most = 20) {
    const nlohmann::json want = nlohmann::json::parse(want_text, nullptr, false);
    const nlohmann::json got = nlohmann::json::parse(got_text, nullptr, false);
    if (want.is_discarded() || got.is_discarded())
        return std::string("  ") + (want.is_discarded() ? "the recorded report" : "the run's report") + " is not JSON\n";
    const nlohmann::json patch = nlohmann::json::diff(want, got);
    std::string text;
    std::size_t shown = 0;
    for (const nlohmann::json& op : patch) {
        if (shown == most) {
            text += "  ... and " + std::to_string(patch.size() - most) + " more\n";
            break;
        }
        const std::string path = op["path"].get<std::string>();
        const std::string kind = op["op"].get<std::string>();
        // An element added at an array's end has the path ".../-".
        std::string before = kind == "add" ? "(absent)" : want.at(nlohmann::json::json_pointer(path)).dump();
        std::string after = kind == "remove" ? "(absent)" : op["value"].dump();
        // Two long values are shown from a little before where they part.
        std::size_t from = 0;
        while (from < before.size() && from < after.size() && before[from] == after[from])
            ++from;
        if (from > 40 && (before.size() > 120 || after.size() > 120)) {
            before = "..." + before.substr(from - 30);
            after = "..." + after.substr(from - 30);
        }
        before = abbreviated(before);
        after = abbreviated(after);
        text += "  " + path + "\n    expected: " + before + "\n    actual:   " + after + "\n";
        ++shown;
    }
    return text;
}

// The digest lines ("key value") that differ, a line each.
inline std::string changed_digests(const std::string& want, const std::string& got) {
    const auto fields = [](const std::string& lines) {
        std::map<std::string, std::string> f;
        std::istringstream in(lines);
        std::string key, value;
        while (in >> key >> value)
            f[key] = value;
        return f;
    };
    std::map<std::string, std::string> a = fields(want), b = fields(got);
    std::string text;
    for (const auto& [key, value] : a)
        if (b[key] != value)
            text += "  " + key + ": expected " + value + ", actual " + (b[key].empty() ? "(none)" : b[key]) + "\n";
    for (const auto& [key, value] : b)
        if (a.count(key) == 0)
            text += "  " + key + ": expected (none), actual " + value + "\n";
    return text;
}

// What moved between a run and its golden; empty when the run is as
// recorded and the texts beside the digests are the run's own.
inline std::string what_moved(const golden_files& g, const digest_runs::digest_result& run) {
    if (!std::filesystem::exists(g.digests))
        return "no digests recorded in " + g.digests + " (KIT_UPDATE_GOLDENS=1 writes them)\n";
    const std::string want_lines = bench_files::slurp(g.digests);
    const bool have_trace = std::filesystem::exists(g.trace);
    const bool have_report = std::filesystem::exists(g.report);
    const std::string want_trace = have_trace ? bench_files::slurp(g.trace) : "";
    const std::string want_report = have_report ? bench_files::slurp(g.report) : "";
    const std::string trace_moved = have_trace ? first_line_difference(want_trace, run.trace) : "";
    std::string report_moved;
    if (have_report && want_report != run.report) {
        report_moved = changed_keys(want_report, run.report);
        if (report_moved.empty())
            report_moved = "  the same keys and values, laid out otherwise\n";
    }

    std::string text;
    if (want_lines != run.lines) {
        text += "digests that moved (" + g.digests + "):\n" + changed_digests(want_lines, run.lines);
    } else if (!have_trace || !have_report || !trace_moved.empty() || !report_moved.empty()) {
        // The digests hold, so the texts beside them are out of date: they
        // would explain the next change wrongly.
        text += "the digests hold, but the texts beside them are not this run's (KIT_UPDATE_GOLDENS=1 rewrites them):\n";
    }
    if (!have_trace)
        text += "no trace recorded in " + g.trace + "\n";
    else if (!trace_moved.empty())
        text += "the trace moved (" + g.trace + "), first at " + trace_moved + "\n";
    if (!have_report)
        text += "no report recorded in " + g.report + "\n";
    else if (!report_moved.empty())
        text += "report keys that changed (" + g.report + "):\n" + report_moved;
    return text;
}

} // namespace digest_golden
