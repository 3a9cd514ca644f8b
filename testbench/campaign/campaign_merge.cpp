// Merging shard reports: what each says it is, checked against the campaign
// made again from it, then its runs into their places.
#include "testbench/campaign/campaign_merge.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "testbench/campaign/campaign_command.h"
#include "testbench/campaign/campaign_random.h"
#include "testbench/campaign/campaign_run.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/report_reading.h"
#include "testbench/campaign/result_store.h"
#include "testbench/campaign/run_json.h"
#include "faults/words.h"
#include "testbench/reports/reports.h"

namespace {

constexpr const char USAGE[] =
    "Usage: testbench campaign merge [--json FILE] [--junit FILE] [--html FILE] REPORT...\n"
    "\n"
    "Puts the JSON reports of the shards of one campaign back together (each made by testbench campaign\n"
    "--shard K/N --json REPORT, on this machine or any other) and prints the coverage matrix of the whole\n"
    "campaign: the same matrix, JSON and JUnit, byte for byte, as the campaign run whole on one machine,\n"
    "and its exit status. Every shard 1 to N must be given once, each run to its end. The campaign is made\n"
    "again from what the shards say it was, and every run of every shard must be the campaign's run of\n"
    "its place; otherwise the merge names the shard and the run, and merges nothing.\n"
    "\n"
    "  --json FILE     write the whole campaign's matrix as JSON\n"
    "  --junit FILE    write it as JUnit XML, one testcase per scenario\n"
    "  --html FILE     write its picture (without the final screens, which the JSON does not carry)\n"
    "\n"
    "FILE - is standard output (then the matrix is not printed). No report may go over another or over a\n"
    "REPORT; each is written whole or not at all. A REPORT may be a pipe (read once); a run of more than\n"
    "256 KiB, or more than 4 MiB besides the runs, is refused as it is read.\n"
    "\n"
    "Exit status: as the whole campaign's (0 every outcome as expected, 1 some not as expected, 2 some run\n"
    "not made); 2 when the reports do not make one whole campaign (or a bad option).\n";

int failure(std::FILE* err, const std::string& message) {
    // Every message is made visible as a whole: what a report says reaches the terminal escaped.
    put_text(err, "testbench campaign merge: " + visible(message, true) + "\n");
    return EXIT_BENCH_ERROR;
}

// What a shard's report says of itself.
struct shard_report {
    report_input input;
    std::size_t index = 0, count = 0, whole = 0;
    campaign_spec campaign;
    std::size_t runs = 0;
    std::vector<std::string> command_line; // its provenance's
};

// Throws a std::string, which read_shard catches and puts after the path. Negative numbers and
// fractions are refused, as the parser holds only non-negative integers as unsigned.
std::size_t count_of(const nlohmann::json& j, const char* name) {
    if (!j.is_object() || !j.contains(name) || !j.at(name).is_number_unsigned())
        throw std::string("\"") + name + "\" is not a count";
    return j.at(name).get<std::size_t>();
}

// The campaigns a merge can make again, by the "kind" their reports give,
// each from its fixed parameters, its size and its seed. A kind to come
// (a universe of faults, sampled from a seed) is a row here and a case of
// campaign_items().
struct campaign_kind {
    const char* name;
    void (*read)(const nlohmann::json& j, campaign_spec& c);
};

void read_catalog(const nlohmann::json& j, campaign_spec& c) {
    if (!j.contains("only") || !j.at("only").is_array())
        throw std::string("\"only\" is not a list of scenarios");
    for (const nlohmann::json& name : j.at("only")) {
        if (!name.is_string())
            throw std::string("\"only\" names something other than a scenario");
        c.only.push_back(name.get<std::string>());
    }
}

void read_random(const nlohmann::json& j, campaign_spec& c) {
    c.random = count_of(j, "faults");
    if (c.random == 0 || c.random > MOST_RANDOM_FAULTS)
        throw "\"faults\" is " + std::to_string(c.random) + ", where a random campaign draws 1 to " + std::to_string(MOST_RANDOM_FAULTS);
    if (!j.contains("seed") || !j.at("seed").is_number_unsigned())
        throw std::string("\"seed\" is not a seed");
    c.seed = j.at("seed").get<std::uint64_t>();
}

constexpr campaign_kind CAMPAIGN_KINDS[] = {
    {"catalog", read_catalog},
    {"random", read_random},
};

campaign_spec campaign_of(const nlohmann::json& j) {
    if (!j.is_object() || !j.contains("kind") || !j.at("kind").is_string())
        throw std::string("\"campaign\" has no \"kind\"");
    const std::string kind = j.at("kind").get<std::string>();
    std::string kinds;
    for (const campaign_kind& k : CAMPAIGN_KINDS) {
        if (kind == k.name) {
            campaign_spec c;
            k.read(j, c);
            return c;
        }
        kinds += (kinds.empty() ? "" : ", ") + std::string(k.name);
    }
    throw "its campaign is of the kind " + quote(kind) + ", which this bench does not make (" + kinds + ")";
}

std::string campaign_text(const campaign_spec& c) {
    if (c.random > 0)
        return std::to_string(c.random) + " random faults from seed " + std::to_string(c.seed);
    if (c.only.empty())
        return "the fault catalog";
    std::string names;
    for (const std::string& n : c.only)
        names += (names.empty() ? "" : ", ") + quote(n);
    return "the catalog's " + names;
}

std::string shard_text(const shard_report& s) { return "shard " + std::to_string(s.index) + " of " + std::to_string(s.count); }

// Shard index holds runs index, index + count, index + 2 * count and so on, counted from 1. Of 10
// runs cut in 3, shard 1 has (10 - 1) / 3 + 1 = 4 (runs 1, 4, 7, 10), and shards 2 and 3 have 3
// each. The first test keeps the unsigned subtraction from wrapping: shard 3 of a campaign of 2
// runs holds none.
std::size_t shard_size(std::size_t whole, std::size_t index, std::size_t count) {
    return whole < index ? 0 : (whole - index) / count + 1;
}

// What a report says it is, its runs counted; error when it is no finished shard.
bool read_shard(shard_report& s, std::string& error) {
    nlohmann::json rest;
    s.runs = 0;
    if (!read_report(
            s.input,
            [&](const nlohmann::json&, std::string&) {
                ++s.runs;
                return true;
            },
            rest, error))
        return false;
    const std::string& path = s.input.shown();
    const nlohmann::json provenance = rest.contains("provenance") && rest.at("provenance").is_object() ? rest.at("provenance")
                                                                                                       : nlohmann::json::object();
    if (!provenance.contains("shard")) {
        if (rest.contains("runs"))
            error = path + " is the report of a whole campaign, not of a shard (testbench campaign --shard K/N --json FILE makes one)";
        else if (rest.contains("verdicts") && rest.contains("scenario"))
            error = path + " is the report of a session (testbench --json), not of a campaign's shard";
        else
            error = path + " is not the JSON report of a campaign's shard";
        return false;
    }
    try {
        const nlohmann::json& shard = provenance.at("shard");
        if (provenance.contains("command_line") && provenance.at("command_line").is_array())
            for (const nlohmann::json& a : provenance.at("command_line"))
                s.command_line.push_back(a.is_string() ? a.get<std::string>() : a.dump());
        s.index = count_of(shard, "index");
        s.count = count_of(shard, "count");
        s.whole = count_of(shard, "runs");
        if (!shard.contains("campaign"))
            throw std::string("no \"campaign\"");
        s.campaign = campaign_of(shard.at("campaign"));
    } catch (const std::string& what) {
        error = path + ": its \"shard\" does not say which shard of which campaign it is: " + what;
        return false;
    }
    // What the report says ran must be the campaign its shard is of.
    if (rest.contains("campaign")) {
        const nlohmann::json& ran = rest.at("campaign");
        const nlohmann::json& of = provenance.at("shard").at("campaign");
        const bool agree = ran.is_object() && ran.contains("runs") && ran.at("runs") == s.whole && ran.contains("kind") &&
                           ran.at("kind") == of.at("kind");
        if (!agree) {
            error = path + ": its \"campaign\" (" + ran.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).substr(0, 200) +
                    ") is not the campaign its shard is of (" + campaign_text(s.campaign) + ", " + std::to_string(s.whole) + " runs)";
            return false;
        }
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
                campaign_command(s.campaign, s.index, s.count) + " --json " + shell_word(s.input.path()) + ")";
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

// The shards, all of one campaign cut one way, each once, none missing; "" or what is wrong.
std::string check_cut(const std::vector<shard_report>& shards) {
    if (shards.empty())
        return "no report to merge";
    std::map<std::size_t, std::string> by_index;
    const std::size_t count = shards.front().count;
    for (const shard_report& s : shards) {
        const shard_report& first = shards.front();
        if (s.campaign != first.campaign || s.whole != first.whole)
            return s.input.shown() + " is a shard of " + campaign_text(s.campaign) + " (" + std::to_string(s.whole) + " runs), " +
                   first.input.shown() + " of " + campaign_text(first.campaign) + " (" + std::to_string(first.whole) + " runs)";
        if (s.count != count)
            return s.input.shown() + " is " + shard_text(s) + ", " + first.input.shown() + " " + shard_text(first) +
                   ": the campaign was cut in two ways";
        if (auto [at, fresh] = by_index.emplace(s.index, s.input.shown()); !fresh)
            return s.input.shown() + " and " + at->second + " are both " + shard_text(s);
    }
    // Each index once: when fewer reports than shards, one of the first of them is not given.
    const std::size_t last = std::min(count, shards.size() + 1);
    for (std::size_t k = 1; k <= last; ++k)
        if (by_index.count(k) == 0)
            return "shard " + std::to_string(k) + " of " + std::to_string(count) + " is missing (its report was not given)";
    return "";
}

// The parts of a run that its campaign decides, as its report gives them.
constexpr const char* ITEM_FIELDS[] = {"scenario", "class", "fault", "expected"};

std::string name_of(const nlohmann::json& run) {
    return run.is_object() && run.contains("scenario") && run.at("scenario").is_string() ? quote(run.at("scenario").get<std::string>())
                                                                                       : std::string("a run without a scenario");
}

std::string ordinal(std::size_t n) {
    const std::size_t tens = n % 100, ones = n % 10;
    const char* suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// The run at place p of shard s held against the campaign's item there; "" or what is wrong.
std::string check_run(const shard_report& s, std::size_t p, const nlohmann::json& run, const campaign_item& item,
                      std::unordered_map<std::string, std::size_t>& seen) {
    const std::size_t position = s.index - 1 + p * s.count;
    campaign_result made;
    made.item = item;
    const nlohmann::json want = run_to_json(report_form(made));
    const std::string here = "its " + ordinal(p + 1) + " run (the campaign's run " + std::to_string(position + 1) + ")";
    const std::string name = name_of(run);
    const std::string wanted_name = quote(item.name);
    if (name != wanted_name) {
        if (auto at = seen.find(name); at != seen.end())
            return here + " is " + name + " again, as its " + ordinal(at->second + 1) + " run was; the campaign's run " +
                   std::to_string(position + 1) + ", " + wanted_name + ", is not in it";
        return here + " is " + name + ", where the campaign's run of that place is " + wanted_name;
    }
    seen.emplace(name, p);
    for (const char* f : ITEM_FIELDS) {
        if (!run.contains(f) || run.at(f) != want.at(f)) {
            const std::string told = run.contains(f) ? run.at(f).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "nothing";
            return here + ", " + name + ", gives its \"" + f + "\" as " + (told.size() > 200 ? told.substr(0, 200) + "..." : told) +
                   ", where the campaign's has " + want.at(f).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    return "";
}

// A run's free texts (what it observed and the differences) as the reports
// may show them: every invisible byte but the line end escaped. A run of a
// campaign holds none (its texts are the bench's own and what the terminal
// model shows), so that its merge stays byte for byte the whole campaign.
void make_visible(campaign_result& r) {
    for (std::string* t : {&r.observed.message, &r.observed.master_row20, &r.observed.error})
        *t = visible(*t, true);
    for (std::string& d : r.differences)
        d = visible(d, true);
}

int merge(const std::vector<std::string>& reports, const report_files& files, std::FILE* out, std::FILE* err,
          const std::vector<std::string>& command_line) {
    if (reports.empty())
        return failure(err, "no report to merge (see testbench campaign merge --help)");
    // Before anything is read: no report over another, none over what the merge reads.
    campaign_report_set written(files);
    if (std::string e = written.prepare(reports); !e.empty())
        return failure(err, e);

    std::vector<shard_report> shards;
    for (const std::string& path : reports) {
        shard_report s;
        std::string error;
        if (!s.input.open(path, error))
            return failure(err, error);
        for (const shard_report& other : shards)
            if (s.input.same_as(other.input))
                return failure(err, s.input.shown() + " and " + other.input.shown() + " are one file, given twice");
        if (!read_shard(s, error))
            return failure(err, error);
        shards.push_back(std::move(s));
    }
    if (std::string e = check_cut(shards); !e.empty())
        return failure(err, e);

    // The campaign made again from what the shards say it was.
    const shard_report& first = shards.front();
    catalog_pick pick = campaign_items(first.campaign);
    if (!pick.error.empty())
        return failure(err, first.input.shown() + ": its campaign cannot be made again: " + pick.error);
    if (pick.items->size() != first.whole)
        return failure(err, first.input.shown() + ": " + shard_text(first) + " says its campaign, " + campaign_text(first.campaign) +
                                ", has " + std::to_string(first.whole) + " runs; it has " + std::to_string(pick.items->size()));

    result_store store(first.whole);
    if (!store.ok())
        return failure(err, store.error());
    for (const shard_report& s : shards) {
        std::size_t p = 0;
        std::unordered_map<std::string, std::size_t> seen;
        nlohmann::json rest;
        std::string error;
        const bool read = read_report(
            s.input,
            [&](const nlohmann::json& run, std::string& why) {
                const std::size_t position = s.index - 1 + p * s.count;
                if (position >= first.whole) {
                    why = shard_text(s) + ": its " + ordinal(p + 1) + " run is one more than its slice of the campaign holds";
                    return false;
                }
                if (std::string wrong = check_run(s, p, run, pick.items->make(position), seen); !wrong.empty()) {
                    why = shard_text(s) + ": " + wrong;
                    return false;
                }
                campaign_result r;
                if (!run_from_json(run, r, why)) {
                    why = shard_text(s) + ", its " + ordinal(p + 1) + " run: " + why;
                    return false;
                }
                make_visible(r);
                if (!store.put(position, r)) {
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
    notes.campaign = first.campaign;
    notes.whole = first.whole;
    notes.command_line = command_line;
    for (const shard_report& s : shards) // how each shard was made, in shard order
        notes.merged.push_back({s.index, s.command_line});
    std::sort(notes.merged.begin(), notes.merged.end(), [](const auto& a, const auto& b) { return a.shard < b.shard; });
    if (std::string e = written.write(out, store.runs(), notes); !e.empty())
        return failure(err, e);
    if (!store.read_error().empty())
        return failure(err, store.read_error());
    return campaign_exit_status(store.runs());
}

} // namespace

int merge_shard_reports(const std::vector<std::string>& reports, const report_files& files, std::FILE* out, std::FILE* err,
                        const std::vector<std::string>& command_line) {
    const report_write_signals quiet;
    try {
        return merge(reports, files, out, err, command_line);
    } catch (const std::bad_alloc&) {
        return failure(err, "out of memory: the merge stops here, and writes no report");
    } catch (const std::exception& e) {
        return failure(err, std::string("the merge stops: ") + e.what());
    }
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
        if (arg == "--json" || arg == "--junit" || arg == "--html") {
            if (i + 1 >= argc)
                return failure(stderr, arg + " needs a value (see testbench campaign merge --help)");
            (arg == "--json" ? files.json : arg == "--junit" ? files.junit : files.html) = argv[++i];
            continue;
        }
        if (!arg.empty() && arg[0] == '-')
            return failure(stderr, "unknown option " + quote(arg) + " (see testbench campaign merge --help)");
        reports.push_back(arg);
    }
    std::vector<std::string> command_line = {program_invocation_name, "campaign"}; // argv[0] here is "merge"
    command_line.insert(command_line.end(), argv, argv + argc);
    return merge_shard_reports(reports, files, stdout, stderr, command_line);
}
