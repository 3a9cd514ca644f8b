// Merging shard reports: what each is, then its runs into their places.
#include "testbench/campaign/campaign_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "testbench/campaign/campaign_command.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/result_store.h"
#include "testbench/campaign/run_json.h"
#include "testbench/reports/reports.h"

namespace {

constexpr const char USAGE[] =
    "Usage: testbench campaign merge [--json FILE] [--junit FILE] REPORT...\n"
    "\n"
    "Puts the JSON reports of the shards of one campaign back together (each made by testbench campaign\n"
    "--shard K/N --json REPORT, on this machine or any other) and prints the coverage matrix of the whole\n"
    "campaign: the same matrix, JSON and JUnit, byte for byte, as the campaign run whole on one machine,\n"
    "and its exit status. Every shard 1 to N must be given once, each run to its end.\n"
    "\n"
    "  --json FILE     write the whole campaign's matrix as JSON\n"
    "  --junit FILE    write it as JUnit XML, one testcase per scenario\n"
    "\n"
    "Exit status: as the whole campaign's (0 every outcome as expected, 1 some not as expected, 2 some run\n"
    "not made); 2 when the reports do not make one whole campaign (or a bad option).\n";

int failure(std::FILE* err, const std::string& message) {
    put_text(err, "testbench campaign merge: " + message + "\n");
    return EXIT_BENCH_ERROR;
}

// What a shard's report says of itself.
struct shard_report {
    std::string path;
    std::size_t index = 0, count = 0, whole = 0;
    campaign_spec campaign;
    std::size_t runs = 0;
};

using run_visit = std::function<bool(const nlohmann::json& run, std::string& error)>;

// Reads a report a run at a time: visit sees each element of "runs" (and
// may stop the reading with an error); the document comes back without
// its runs and classes.
bool read_report(const std::string& path, const run_visit& visit, nlohmann::json& rest, std::string& error) {
    std::vector<char> buffer(1 << 20);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in.is_open()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string top_key, visit_error;
    const auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key)
            top_key = parsed.get<std::string>();
        if (depth == 2 && (top_key == "runs" || top_key == "classes") &&
            (event == nlohmann::json::parse_event_t::object_end || event == nlohmann::json::parse_event_t::array_end ||
             event == nlohmann::json::parse_event_t::value)) {
            if (top_key == "runs" && visit_error.empty() && !visit(parsed, visit_error))
                visit_error = visit_error.empty() ? "stopped" : visit_error;
            return false;
        }
        return true;
    };
    rest = nlohmann::json::parse(in, callback, false);
    if (!visit_error.empty()) {
        error = path + ": " + visit_error;
        return false;
    }
    if (rest.is_discarded() || !rest.is_object()) {
        error = path + " is not a JSON report of a campaign";
        return false;
    }
    return true;
}

std::size_t count_of(const nlohmann::json& j, const char* name) {
    if (!j.is_object() || !j.contains(name) || !j.at(name).is_number_unsigned())
        throw std::string("\"") + name + "\" is not a count";
    return j.at(name).get<std::size_t>();
}

campaign_spec campaign_of(const nlohmann::json& j) {
    campaign_spec c;
    const std::string kind = j.is_object() && j.contains("kind") && j.at("kind").is_string() ? j.at("kind").get<std::string>() : "";
    if (kind == "random") {
        c.random = count_of(j, "faults");
        if (!j.contains("seed") || !j.at("seed").is_number_unsigned())
            throw std::string("\"seed\" is not a seed");
        c.seed = j.at("seed").get<std::uint64_t>();
        return c;
    }
    if (kind != "catalog" || !j.contains("only") || !j.at("only").is_array())
        throw std::string("\"campaign\" says no campaign the bench makes");
    for (const nlohmann::json& name : j.at("only")) {
        if (!name.is_string())
            throw std::string("\"only\" names something other than a scenario");
        c.only.push_back(name.get<std::string>());
    }
    return c;
}

std::string campaign_text(const campaign_spec& c) {
    if (c.random > 0)
        return std::to_string(c.random) + " random faults from seed " + std::to_string(c.seed);
    if (c.only.empty())
        return "the fault catalog";
    std::string names;
    for (const std::string& n : c.only)
        names += (names.empty() ? "" : ", ") + n;
    return "the catalog's " + names;
}

std::string shard_text(const shard_report& s) { return "shard " + std::to_string(s.index) + " of " + std::to_string(s.count); }

std::size_t shard_size(std::size_t whole, std::size_t index, std::size_t count) {
    return whole < index ? 0 : (whole - index) / count + 1;
}

// What a report says it is, its runs counted; error when it is no finished shard.
bool read_shard(const std::string& path, shard_report& s, std::string& error) {
    nlohmann::json rest;
    s.path = path;
    s.runs = 0;
    if (!read_report(
            path,
            [&](const nlohmann::json&, std::string&) {
                ++s.runs;
                return true;
            },
            rest, error))
        return false;
    if (!rest.contains("shard")) {
        error = path + " is the report of a whole campaign, not of a shard (testbench campaign --shard K/N --json FILE makes one)";
        return false;
    }
    try {
        const nlohmann::json& shard = rest.at("shard");
        s.index = count_of(shard, "index");
        s.count = count_of(shard, "count");
        s.whole = count_of(shard, "runs");
        if (!shard.contains("campaign"))
            throw std::string("no \"campaign\"");
        s.campaign = campaign_of(shard.at("campaign"));
    } catch (const std::string& what) {
        error = path + ": its \"shard\" does not say which shard it is: " + what;
        return false;
    }
    if (s.count == 0 || s.index == 0 || s.index > s.count) {
        error = path + ": its \"shard\" says " + shard_text(s) + ", which no campaign has";
        return false;
    }
    if (rest.contains("stopped")) {
        const nlohmann::json& stopped = rest.at("stopped");
        const std::string reason = stopped.is_object() && stopped.contains("reason") && stopped.at("reason").is_string()
                                       ? stopped.at("reason").get<std::string>()
                                       : "stopped";
        error = path + ": " + shard_text(s) + " was " + reason + " before its end; run it again (" +
                campaign_command(s.campaign, s.index, s.count) + " --json " + shell_word(path) + ")";
        return false;
    }
    const std::size_t expected = shard_size(s.whole, s.index, s.count);
    if (s.runs != expected) {
        error = path + ": " + shard_text(s) + " of " + std::to_string(s.whole) + " runs holds " + std::to_string(expected) +
                " runs, the report " + std::to_string(s.runs);
        return false;
    }
    return true;
}

} // namespace

int merge_shard_reports(const std::vector<std::string>& reports, const report_files& files, std::FILE* out, std::FILE* err) {
    if (reports.empty())
        return failure(err, "no report to merge (see testbench campaign merge --help)");
    std::vector<shard_report> shards;
    std::map<std::size_t, std::string> by_index;
    for (const std::string& path : reports) {
        shard_report s;
        std::string error;
        if (!read_shard(path, s, error))
            return failure(err, error);
        if (!shards.empty()) {
            const shard_report& first = shards.front();
            if (s.campaign != first.campaign || s.whole != first.whole)
                return failure(err, path + " is a shard of " + campaign_text(s.campaign) + " (" + std::to_string(s.whole) + " runs), " +
                                        first.path + " of " + campaign_text(first.campaign) + " (" + std::to_string(first.whole) +
                                        " runs)");
            if (s.count != first.count)
                return failure(err, path + " is " + shard_text(s) + ", " + first.path + " " + shard_text(first) +
                                        ": the campaign was cut in two ways");
        }
        if (auto [at, fresh] = by_index.emplace(s.index, path); !fresh)
            return failure(err, path + " and " + at->second + " are both " + shard_text(s));
        shards.push_back(std::move(s));
    }
    const std::size_t count = shards.front().count;
    for (std::size_t k = 1; k <= count; ++k)
        if (by_index.count(k) == 0)
            return failure(err, "shard " + std::to_string(k) + " of " + std::to_string(count) + " is missing (its report was not given)");

    if (std::string e = can_write_reports(files); !e.empty())
        return failure(err, e);
    result_store store(shards.front().whole);
    if (!store.ok())
        return failure(err, store.error());
    for (const shard_report& s : shards) {
        std::size_t p = 0;
        nlohmann::json rest;
        std::string error;
        const bool read = read_report(
            s.path,
            [&](const nlohmann::json& run, std::string& why) {
                campaign_result r;
                if (!run_from_json(run, r, why))
                    return false;
                if (!store.put(s.index - 1 + p * s.count, r)) {
                    why = store.error();
                    return false;
                }
                ++p;
                return true;
            },
            rest, error);
        if (!read)
            return failure(err, error);
    }

    matrix_notes notes;
    notes.campaign = shards.front().campaign;
    const std::string written = write_campaign_reports(out, store.runs(), notes, files);
    if (!written.empty())
        return failure(err, written);
    if (!store.read_error().empty())
        return failure(err, store.read_error());
    return campaign_exit_status(store.runs());
}

int campaign_merge_main(int argc, char** argv) {
    report_files files;
    std::vector<std::string> reports;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            put_text(stdout, USAGE);
            return 0;
        }
        if (arg == "--json" || arg == "--junit") {
            if (i + 1 >= argc)
                return failure(stderr, arg + " needs a value (see testbench campaign merge --help)");
            (arg == "--json" ? files.json : files.junit) = argv[++i];
            continue;
        }
        if (!arg.empty() && arg[0] == '-')
            return failure(stderr, "unknown option \"" + arg + "\" (see testbench campaign merge --help)");
        reports.push_back(arg);
    }
    return merge_shard_reports(reports, files, stdout, stderr);
}
