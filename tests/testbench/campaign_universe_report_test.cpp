// A universe campaign's reports, through the executable on the real station
// programs. Run whole: per universe and fault model "caught N of M (exact)"
// for the kit, March C- and MATS+ over the same faults, McNemar's pairs, and
// the escapes in groups, in the matrix, the JSON, the JUnit and the picture,
// which summarises and draws no run. Sampled: the figure with its interval,
// counted from the runs the sample drew, and the same sample from the seed.
#include <array>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "testbench/campaign/campaign_run.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"
#include "tests/testbench/campaign_support.h"

namespace {

using bench_files::slurp;
using bench_files::testbench_path;

// Three small universes: every address line caught, the 6801 cell the kit
// tests with one bit it cannot see fall, and a cell it never tests.
constexpr const char* UNIVERSES = "buffer.address_stuck,cpu.no_fall:address=0xE1,cpu.stuck_bit:address=0x80";

struct left {
    int status = -1;
    std::string out, err, json, junit, html;
};

// testbench campaign with args, its reports in dir as name.json, .xml and .html.
left campaign(const std::string& dir, const std::string& name, const std::string& args) {
    const std::string at = dir + "/" + name;
    const std::string cmd = "'" + testbench_path() + "' campaign " + args + " --json '" + at + ".json' --junit '" + at +
                            ".xml' --html '" + at + ".html' </dev/null >'" + at + ".out' 2>'" + at + ".err'";
    const int w = bounded_wait::run_shell(cmd);
    return {WIFEXITED(w) ? WEXITSTATUS(w) : -1, slurp(at + ".out"), slurp(at + ".err"), slurp(at + ".json"), slurp(at + ".xml"),
            slurp(at + ".html")};
}

class universe_reports : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/universe_reports_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(access(testbench_path().c_str(), X_OK), 0) << "no testbench executable at " << testbench_path();
        whole = campaign(dir, "whole", std::string("--universe ") + UNIVERSES + " -j 4");
        doc = nlohmann::json::parse(whole.json, nullptr, false);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    // The universe's member of the JSON's "universes", or null.
    static nlohmann::json universe(const std::string& name) {
        if (doc.is_object() && doc.contains("universes"))
            for (const nlohmann::json& u : doc["universes"])
                if (u.value("universe", "") == name)
                    return u;
        return nullptr;
    }

    static inline std::string dir;
    static inline left whole;
    static inline nlohmann::json doc;
};

TEST_F(universe_reports, a_universe_campaign_runs_every_member_and_says_what_ran) {
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.err.find("campaign: 48 runs, 4 at a time\n"), std::string::npos) << whole.err;
    ASSERT_TRUE(doc.is_object()) << whole.json;
    EXPECT_EQ(doc["campaign"].dump(),
              nlohmann::json({{"kind", "universe"}, {"universe", UNIVERSES}, {"sample", 0}, {"seed", 1}, {"runs", 48},
                              {"bench_version", doc["campaign"].value("bench_version", "")}})
                  .dump());
    EXPECT_EQ(whole.out.rfind("Universe campaign: every fault of\n" + std::string(UNIVERSES) + " (", 0), 0u) << whole.out.substr(0, 300);
    EXPECT_NE(whole.out.find("\n48 scenarios: 48 as expected, 0 not as expected, 0 not run\n"), std::string::npos) << whole.out;
}

// One fault model of a universe: the three figures and the kit beside each March test.
struct model_case {
    const char* name;
    const char* universe;
    const char* model;
    const char* kit;
    const char* march_c_minus;
    const char* mats_plus;
    int kit_only_c, march_only_c; // the kit beside March C-: its discordant pairs
    int kit_only_m, march_only_m; // beside MATS+
    bool differ_m;
};

void PrintTo(const model_case& c, std::ostream* os) { *os << c.name; }

class universe_models : public universe_reports, public testing::WithParamInterface<model_case> {};

TEST_P(universe_models, are_counted_exactly_beside_the_march_tests) {
    const model_case& c = GetParam();
    const nlohmann::json u = universe(c.universe);
    ASSERT_TRUE(u.is_object()) << "no universe " << c.universe << " in\n" << whole.json;
    EXPECT_EQ(u.value("whole", false), true);
    EXPECT_EQ(u.value("not_made", 99), 0);
    ASSERT_EQ(u["models"].size(), 1u) << u.dump(2);
    const nlohmann::json& row = u["models"][0];
    EXPECT_EQ(row.value("model", ""), c.model);
    EXPECT_EQ(row.value("kit", ""), c.kit);
    EXPECT_EQ(row["march_c_minus"].value("figure", ""), c.march_c_minus);
    EXPECT_EQ(row["mats_plus"].value("figure", ""), c.mats_plus);
    EXPECT_EQ(row["march_c_minus"]["beside_kit"].value("kit_only", -1), c.kit_only_c);
    EXPECT_EQ(row["march_c_minus"]["beside_kit"].value("march_only", -1), c.march_only_c);
    EXPECT_EQ(row["mats_plus"]["beside_kit"].value("kit_only", -1), c.kit_only_m);
    EXPECT_EQ(row["mats_plus"]["beside_kit"].value("march_only", -1), c.march_only_m);
    EXPECT_EQ(row["mats_plus"]["beside_kit"].value("differ", !c.differ_m), c.differ_m);

    // The matrix: the figures under the universe's heading, in this order.
    const std::size_t heading = whole.out.find("\n" + std::string(c.universe) + ": ");
    ASSERT_NE(heading, std::string::npos) << whole.out;
    const std::string lines = std::string("  ") + c.model + "\n    kit       " + c.kit + "\n    March C-  " + c.march_c_minus +
                              "\n    MATS+     " + c.mats_plus + "\n";
    EXPECT_NE(whole.out.find(lines, heading), std::string::npos) << "expected under its heading:\n" << lines << "in\n"
                                                                  << whole.out.substr(heading);
    // The JUnit: a property of the suite.
    EXPECT_NE(whole.junit.find("value=\"kit " + std::string(c.kit) + "; March C- " + c.march_c_minus), std::string::npos)
        << whole.junit.substr(0, 2000);
    // The picture: a row of its table.
    EXPECT_NE(whole.html.find("<td>" + std::string(c.kit) + "</td><td>" + c.march_c_minus + "</td><td>" + c.mats_plus + "</td>"),
              std::string::npos);
}

const model_case MODELS[] = {
    {"address_lines_all_caught", "buffer.address_stuck", "buffer address line", "caught 24 of 24 (exact)",
     "caught 24 of 24 (exact)", "caught 24 of 24 (exact)", 0, 0, 0, 0, false},
    // MATS+ writes 0 last and never reads it; the kit misses only bit 7, never read after it falls.
    {"cell_0xE1_cannot_fall", "cpu.no_fall:address=0xE1", "6801 RAM cell 0xE1", "caught 7 of 8 (exact)",
     "caught 8 of 8 (exact)", "caught 0 of 8 (exact)", 0, 1, 7, 0, true},
    // The March tests run over the kit's one cell too, so none sees another.
    {"a_cell_nobody_tests", "cpu.stuck_bit:address=0x80", "6801 RAM, other cells", "caught 0 of 16 (exact)",
     "caught 0 of 16 (exact)", "caught 0 of 16 (exact)", 0, 0, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(whole, universe_models, testing::ValuesIn(MODELS), case_name{});

// The escapes of a universe, in groups, largest first.
struct escapes_case {
    const char* name;
    const char* universe;
    std::vector<std::string> groups; // the sentences, in order
};

void PrintTo(const escapes_case& c, std::ostream* os) { *os << c.name; }

class universe_escapes : public universe_reports, public testing::WithParamInterface<escapes_case> {};

TEST_P(universe_escapes, are_told_in_groups_in_every_report) {
    const escapes_case& c = GetParam();
    const nlohmann::json u = universe(c.universe);
    ASSERT_TRUE(u.is_object()) << "no universe " << c.universe << " in\n" << whole.json;
    std::vector<std::string> sentences;
    for (const nlohmann::json& g : u["escape_groups"])
        sentences.push_back(g.value("sentence", ""));
    EXPECT_EQ(sentences, c.groups);
    const std::size_t heading = whole.out.find("\n" + std::string(c.universe) + ": ");
    ASSERT_NE(heading, std::string::npos) << whole.out;
    if (c.groups.empty()) {
        EXPECT_NE(whole.out.find("  escapes: none\n", heading), std::string::npos) << whole.out.substr(heading);
    }
    for (const std::string& s : c.groups) {
        EXPECT_NE(whole.out.find("  escapes, in groups, largest first:\n    " + s + "\n", heading), std::string::npos)
            << whole.out.substr(heading);
        EXPECT_NE(whole.junit.find("value=\"" + s + "\""), std::string::npos) << whole.junit.substr(0, 3000);
        EXPECT_NE(whole.html.find("<li>" + s + " "), std::string::npos);
    }
}

const escapes_case ESCAPES[] = {
    {"none_of_the_address_lines", "buffer.address_stuck", {}},
    {"bit_7_of_the_cell", "cpu.no_fall:address=0xE1", {"every cpu.no_fall with address=0xE1, bit=7 escapes (1)"}},
    {"the_whole_untested_cell", "cpu.stuck_bit:address=0x80", {"every cpu.stuck_bit with address=0x80 escapes (16)"}},
};

INSTANTIATE_TEST_SUITE_P(whole, universe_escapes, testing::ValuesIn(ESCAPES), case_name{});

TEST_F(universe_reports, the_picture_summarises_and_draws_no_run) {
    ASSERT_NE(whole.html.find("id=\"universes\""), std::string::npos);
    EXPECT_NE(whole.html.find("id=\"escape-groups\""), std::string::npos);
    EXPECT_EQ(whole.html.find("id=\"run-1\""), std::string::npos) << "a run's section in the picture of a universe";
    EXPECT_EQ(whole.html.find("id=\"matrix\""), std::string::npos) << "a row per run in the picture of a universe";
    // Its table's rows: a head and one per universe and model, whatever the runs.
    std::size_t rows = 0;
    for (std::size_t at = whole.html.find("<tr"); at != std::string::npos; at = whole.html.find("<tr", at + 1))
        ++rows;
    EXPECT_EQ(rows, 1u + 3u);
}

// A sample of a universe too large to run: its figure has its interval and
// is counted from the runs it drew, per model; the seed gives the sample.
TEST_F(universe_reports, a_sample_says_its_interval_counted_from_the_runs_it_drew) {
    const left sampled = campaign(dir, "sampled", "--universe buffer.coupling --sample 40 --seed 7 -j 4");
    ASSERT_NE(sampled.status, 2) << sampled.err;
    const nlohmann::json s = nlohmann::json::parse(sampled.json, nullptr, false);
    ASSERT_TRUE(s.is_object() && s.contains("universes")) << sampled.json;
    ASSERT_EQ(s["universes"].size(), 1u);
    const nlohmann::json& u = s["universes"][0];
    EXPECT_EQ(u.value("whole", true), false);
    EXPECT_EQ(u.value("runs", 0), 40);
    EXPECT_EQ(u.value("size", 0ull), 805109760ull);
    EXPECT_NE(sampled.out.find("buffer.coupling: 40 drawn of 805109760 (seed 7)\n"), std::string::npos) << sampled.out;

    // Recount per model from the runs: ran, the kit's catches, March C-'s.
    std::map<std::string, std::array<int, 3>> counted;
    int escaped = 0; // a fault not expected to pass, and every row passed
    for (const nlohmann::json& r : s["runs"]) {
        const std::string kind = r["observed"].value("kind", "");
        escaped += (kind == "passes" || kind == "escapes") && r["expected"].value("kind", "") != "passes" ? 1 : 0;
        std::array<int, 3>& c = counted[r["textbook"].value("model", "")];
        ++c[0];
        c[1] += r["observed"].value("kind", "") == "caught" ? 1 : 0;
        c[2] += r["textbook"].value("march_c_minus", false) ? 1 : 0;
    }
    int ran = 0;
    for (const nlohmann::json& row : u["models"]) {
        const std::array<int, 3> c = counted[row.value("model", "")];
        EXPECT_EQ(row.value("runs", -1), c[0]) << row.value("model", "");
        EXPECT_EQ(row.value("caught", -1), c[1]) << row.value("model", "");
        EXPECT_EQ(row["march_c_minus"].value("caught", -1), c[2]) << row.value("model", "");
        const std::string figure = "caught " + std::to_string(c[1]) + " of " + std::to_string(c[0]) + " sampled: ";
        EXPECT_EQ(row.value("kit", "").rfind(figure, 0), 0u) << row.value("kit", "");
        EXPECT_NE(row.value("kit", "").find(" % (95 %: "), std::string::npos) << row.value("kit", "");
        ran += c[0];
    }
    EXPECT_EQ(ran, 40);
    int grouped = 0;
    for (const nlohmann::json& g : u["escape_groups"]) {
        grouped += g.value("escapes", 0);
        EXPECT_NE(g.value("sentence", "").find("drawn"), std::string::npos) << g.value("sentence", "");
    }
    EXPECT_EQ(grouped, escaped) << "every escape drawn in a group, and only those";

    const left again = campaign(dir, "again", "--universe buffer.coupling --sample 40 --seed 7 -j 2");
    EXPECT_EQ(bench_files::without_provenance(again.json), bench_files::without_provenance(sampled.json)) << "the same seed, another sample";
}

// A run the bench could not make (its process killed) counts in no figure
// and is told apart; on a stand-in bench that agrees with every expectation.
observed_outcome bench_that_loses_member_5(const scenario& s) {
    if (s.name == "buffer.address_stuck-05")
        ::_exit(9);
    return campaign_support::agreeing_bench(s);
}

TEST_F(universe_reports, a_run_not_made_is_left_out_of_the_counts_and_told_apart) {
    campaign_request request;
    request.campaign.universe = "buffer.address_stuck";
    request.jobs = 2;
    request.files = {dir + "/lost.json", dir + "/lost.xml", dir + "/lost.html"};
    std::FILE* out = std::fopen((dir + "/lost.out").c_str(), "w");
    std::FILE* err = std::fopen((dir + "/lost.err").c_str(), "w");
    ASSERT_TRUE(out != nullptr && err != nullptr);
    const int status = run_campaign_command(request, bench_that_loses_member_5, out, err);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(status, 2) << slurp(dir + "/lost.err");
    const nlohmann::json lost = nlohmann::json::parse(slurp(dir + "/lost.json"), nullptr, false);
    ASSERT_TRUE(lost.is_object() && lost.contains("universes")) << slurp(dir + "/lost.json");
    const nlohmann::json& u = lost["universes"][0];
    EXPECT_EQ(u.value("not_made", 0), 1);
    EXPECT_EQ(u.value("runs", 0), 24) << "the runs planned";
    EXPECT_EQ(u["models"][0].value("runs", 0), 23);
    const std::string kit = u["models"][0].value("kit", "");
    ASSERT_NE(kit.find(" of "), std::string::npos) << kit;
    EXPECT_EQ(kit.substr(kit.find(" of ")), " of 23 (exact)") << kit;
    const std::string text = slurp(dir + "/lost.out");
    EXPECT_NE(text.find("    kit       " + kit + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  1 run the bench could not make, left out of the counts\n"), std::string::npos) << text;
    EXPECT_NE(slurp(dir + "/lost.xml").find("value=\"1 run the bench could not make, left out of the counts\""), std::string::npos);
    EXPECT_NE(slurp(dir + "/lost.html").find(">1 run the bench could not make, left out of the counts<"), std::string::npos);
}

} // namespace
