// A run does not depend on how many cores it gets or how busy they are:
// every instant of a session is decided in virtual time, and the stations
// meet on the backplane in (instant, sender, sequence) order whatever the
// host's scheduler does.
//
// - A handful of scenarios, each chosen for a path of its own, run with the
//   bench and its stations pinned to one core (where the backplane's waits
//   take their one-core form and every handoff between stations is a
//   switch of process) and give the goldens an unpinned run gave.
// - A campaign with far more runs in flight than it has cores (six at a
//   time on two, or on one) gives the matrix and the JSON that the same
//   campaign one run at a time on every core gives.
//
// KIT_UPDATE_GOLDENS=1 writes, from unpinned runs, the goldens this test
// owns (tests/golden/determinism, digests and texts as digest_golden.h
// keeps them); the scenarios' own goldens (tests/golden/digests) are
// scenario_digests_test's to write.
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "tests/testbench/bench_files.h"
#include "tests/testbench/digest_golden.h"
#include "tests/testbench/digest_runs.h"

namespace {

using bench_files::slurp;
using digest_runs::some_allowed_cpus;

std::string test_name(std::string n) {
    for (char& c : n)
        if (c == '-')
            c = '_';
    return n;
}

// ---- single runs on one core -----------------------------------------------------

struct pinned_case {
    std::string name;              // also the golden's name
    std::vector<std::string> args; // what runs
    bool own_golden;               // under tests/golden/determinism, not a scenario's
    std::size_t slot = 0;          // which of the allowed cores it runs on (its place in the table)
};

digest_golden::golden_files golden_of(const pinned_case& c) {
    return c.own_golden ? digest_golden::golden_at(std::string(KIT_GOLDEN_DIR) + "/determinism/" + c.name)
                        : digest_golden::scenario_golden(c.name);
}

pinned_case scenario_case(const char* name) { return {name, {"--scenario", name}, false}; }

// Each case of a table gets slots of its own (width cores each), from first
// on, so that cases that run side by side are pinned apart on a machine with
// enough cores.
template <typename C> std::vector<C> in_slots(std::vector<C> cases, std::size_t first, std::size_t width) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].slot = first + i * width;
    return cases;
}

const std::vector<pinned_case>& pinned_cases() {
    static const std::vector<pinned_case> cases = in_slots<pinned_case>({
        // Two healthy stations and the automatic operator: the whole session.
        scenario_case("default"),
        // No acknowledgement reaches the slave: every transmission is sent
        // again until the retries run out, frames both ways all along.
        scenario_case("acks-lost"),
        // A third station process, a card with no program, on the network
        // and the backplane: three clocks to keep in step.
        scenario_case("extra-card"),
        // The cable carries nothing from the master: the slave's waits on
        // the link run out one after the other.
        scenario_case("cable-cut-master-to-slave"),
        // A switch that never moves: the run hangs until its bound in
        // virtual time (exit status 2).
        scenario_case("switch-stuck-down"),
        // Half the acknowledgements lost at random, drawn from the seed: the
        // card's retries, and so the whole timing after them, follow the
        // draws (other seeds give other traces and virtual times).
        {"acks-lost-at-random-seed-2", {"--fault", "network.lose_frame:kind=ack,probability=0.5", "--seed", "2"}, true},
    }, 0, 1);
    return cases;
}

void PrintTo(const pinned_case& c, std::ostream* os) { *os << c.name; }

class determinism_on_one_core : public testing::TestWithParam<pinned_case> {};

TEST_P(determinism_on_one_core, gives_the_golden_digest) {
    const pinned_case& c = GetParam();
    const digest_golden::golden_files golden = golden_of(c);
    if (digest_runs::updating_goldens()) {
        if (!c.own_golden)
            GTEST_SKIP() << c.name << "'s golden is written by scenario_digests_test";
        const digest_runs::digest_result run = digest_runs::run_digest(c.args);
        ASSERT_TRUE(run.ok) << c.name << ": " << run.problem;
        digest_golden::write_golden(golden, run);
        return;
    }
    const std::vector<std::size_t> core = some_allowed_cpus(1, c.slot);
    ASSERT_EQ(core.size(), 1u) << "cannot tell which cores this process may use";

    const digest_runs::digest_result run = digest_runs::run_digest(c.args, core);
    ASSERT_TRUE(run.ok) << c.name << " on core " << core[0] << ": " << run.problem;
    const std::string moved = digest_golden::what_moved(golden, run);
    EXPECT_TRUE(moved.empty()) << c.name << " pinned to core " << core[0] << " does not run as recorded\n" << moved;
}

INSTANTIATE_TEST_SUITE_P(pinned, determinism_on_one_core, testing::ValuesIn(pinned_cases()),
                         [](const testing::TestParamInfo<pinned_case>& i) { return test_name(i.param.name); });

// ---- a campaign with more runs than cores ----------------------------------------

// Six runs at a time, each with its two station processes, on two cores.
constexpr std::size_t MANY_JOBS = 6;
constexpr std::size_t CROWDED_CORES = 2;

struct campaign_case {
    std::string name;
    std::vector<std::string> args;  // what the campaign runs, without -j and reports
    std::vector<std::string> only;  // the catalog scenarios it runs, if it names them
    std::size_t runs;               // how many runs it makes
    std::size_t slot = 0;           // where on the allowed cores its pinned run starts
};

campaign_case catalog_part(std::vector<std::string> names) {
    campaign_case c{"catalog_part", {}, names, names.size()};
    for (const std::string& n : names) {
        c.args.emplace_back("--only");
        c.args.push_back(n);
    }
    return c;
}

// Their pinned runs take the cores after the single runs'.
const std::vector<campaign_case>& campaign_cases() {
    static const std::vector<campaign_case> cases = in_slots<campaign_case>({
        // A part of the catalog with a run or two of every class and of every
        // way a run ends: passes, caught early and late, escapes, runs that
        // hang to their bound, a third station, the long firmware waits.
        catalog_part({"healthy",
                      "buffer-stuck-1-second-pass",
                      "buffer-no-fall-escapes",
                      "buffer-address-short-a3-a10-and",
                      "buffer-data-short-d0-d1-and",
                      "buffer-coupling-reply-status",
                      "cpu-no-fall-bit-7",
                      "firmware-never-ready",
                      "firmware-silent-poll",
                      "switches-fail-once-down",
                      "transmit-status-80",
                      "switch-stuck-down",
                      "switch-reply-above-63",
                      "master-switched-off",
                      "extra-card",
                      "first-message-lost",
                      "acks-lost",
                      "master-cannot-find-slave",
                      "irq-dead",
                      "socket-2-never-delivers",
                      "cable-cut-master-to-slave",
                      "answer-end-flipped",
                      "request-lengthened-200",
                      "slave-q9",
                      "master-q9"}),
        // Faults drawn from a seed: memory, network and link ones, each
        // drawn by the campaign as a worker wants it.
        {"random_seed_7", {"--random", "12", "--seed", "7"}, {}, 12},
    }, pinned_cases().size(), CROWDED_CORES);
    return cases;
}

struct campaign_outcome {
    int status = -1; // wait status
    std::string matrix;
    nlohmann::json report;
    std::string err;
};

campaign_outcome run_campaign(const campaign_case& c, std::size_t jobs, const std::vector<std::size_t>& cpus) {
    const digest_runs::temp_dir dir("determinism_campaign");
    campaign_outcome o;
    if (!dir.made())
        return o;
    std::vector<std::string> args{"campaign", "-j", std::to_string(jobs)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--json", dir.file("c.json")});
    o.status = digest_runs::run_testbench(args, cpus, dir.file("out"), dir.file("err"));
    o.matrix = slurp(dir.file("out"));
    o.err = slurp(dir.file("err"));
    o.report = nlohmann::json::parse(slurp(dir.file("c.json")), nullptr, false);
    return o;
}

// A golden's "key value" lines.
std::map<std::string, std::string> golden_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string key, value;
    while (in >> key >> value)
        fields[key] = value;
    return fields;
}

void PrintTo(const campaign_case& c, std::ostream* os) { *os << c.name; }

class determinism_campaign : public testing::TestWithParam<campaign_case> {};

// The campaign's JSON carries no wall time and no count of jobs outside its
// provenance (the command line), and no trace digest of a run either: the
// two reports are compared whole but for their provenance, and each catalog
// run's end and virtual time against its scenario's golden.
TEST_P(determinism_campaign, with_more_runs_than_cores_gives_what_one_at_a_time_gives) {
    const campaign_case& c = GetParam();
    const std::vector<std::size_t> cores = some_allowed_cpus(CROWDED_CORES, c.slot);
    ASSERT_FALSE(cores.empty()) << "cannot tell which cores this process may use";
    ASSERT_GT(MANY_JOBS, cores.size());

    const campaign_outcome crowded = run_campaign(c, MANY_JOBS, cores);
    const campaign_outcome alone = run_campaign(c, 1, {});
    const std::string where = c.name + " with -j " + std::to_string(MANY_JOBS) + " on " + std::to_string(cores.size()) + " core(s)";
    ASSERT_TRUE(WIFEXITED(alone.status)) << c.name << " with -j 1 did not exit\n" << alone.err;
    ASSERT_TRUE(WIFEXITED(crowded.status)) << where << " did not exit\n" << crowded.err;
    ASSERT_NE(WEXITSTATUS(alone.status), 2) << c.name << " with -j 1 could not run\n" << alone.err;
    ASSERT_TRUE(alone.report.is_object() && alone.report.contains("runs")) << c.name << " with -j 1: no JSON\n" << alone.err;
    ASSERT_TRUE(crowded.report.is_object() && crowded.report.contains("runs")) << where << ": no JSON\n" << crowded.err;

    // The campaign made the runs asked for, so that what follows compares them.
    const nlohmann::json& runs = alone.report["runs"];
    ASSERT_EQ(runs.size(), c.runs) << c.name << " with -j 1\n" << alone.err;
    if (!c.only.empty()) {
        std::set<std::string> made;
        for (const nlohmann::json& r : runs)
            made.insert(r["scenario"].get<std::string>());
        EXPECT_EQ(made, std::set<std::string>(c.only.begin(), c.only.end()));
    }

    // Run by run first, for a message that names the run that differs and
    // says in what (as a JSON patch from -j 1's run to this one).
    const nlohmann::json& crowded_runs = crowded.report["runs"];
    ASSERT_EQ(crowded_runs.size(), runs.size()) << where << "\n" << crowded.err;
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(crowded_runs[i] == runs[i])
            << where << ": run " << i + 1 << " (" << runs[i]["scenario"].get<std::string>()
            << ") differs from -j 1's (a JSON patch from it to this one): " << nlohmann::json::diff(runs[i], crowded_runs[i]).dump();
    // Then everything else: the classes, the textbook figures, the exit status.
    nlohmann::json crowded_rest = crowded.report, alone_rest = alone.report;
    crowded_rest.erase("runs");
    alone_rest.erase("runs");
    // How each was made (its command line says -j and its directory) is
    // not what it found.
    crowded_rest.erase("provenance");
    alone_rest.erase("provenance");
    EXPECT_TRUE(crowded_rest == alone_rest) << where << ": the JSON differs from -j 1's: "
                                            << nlohmann::json::diff(alone_rest, crowded_rest).dump();
    EXPECT_TRUE(crowded.matrix == alone.matrix) << where << ": the matrix differs from -j 1's\n"
                                                << digest_golden::first_line_difference(alone.matrix, crowded.matrix);
    EXPECT_EQ(WEXITSTATUS(crowded.status), WEXITSTATUS(alone.status)) << where << "\n" << crowded.err;

    // A catalog run is its scenario's run: it ends as the scenario's golden
    // says, at the same virtual instant.
    for (const std::string& name : c.only) {
        const std::map<std::string, std::string> golden = golden_fields(slurp(digest_golden::scenario_golden(name).digests));
        ASSERT_TRUE(golden.count("end") == 1 && golden.count("virtual_time_us") == 1) << "no golden for " << name;
        for (const nlohmann::json& r : crowded_runs) {
            if (r["scenario"] != name)
                continue;
            const nlohmann::json& seen = r["observed"];
            EXPECT_EQ(seen["end"].get<std::string>(), golden.at("end")) << where << ": " << name;
            EXPECT_EQ(std::to_string(seen["virtual_time_us"].get<std::uint64_t>()), golden.at("virtual_time_us"))
                << where << ": " << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(crowded, determinism_campaign, testing::ValuesIn(campaign_cases()),
                         [](const testing::TestParamInfo<campaign_case>& i) { return i.param.name; });

} // namespace
