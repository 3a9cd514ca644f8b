// The report files: each written whole or not at all, none over another or
// over what the run reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/case_name.h"
#include "tests/testbench/bench_files.h"
#include "testbench/reports/report_file.h"

namespace {

namespace fs = std::filesystem;
using bench_files::slurp;

// Drives prepare_reports and commit_reports against real files, in a new folder under /tmp for
// each test. prepare_reports comes first, with the reports and the paths the run reads, and
// answers with an empty string or the reason for refusing; commit_reports then pairs each report
// with a function that writes its content to a FILE. The tests put old files in place, take one or
// both steps, and compare contents or the folder's listing with what should be left.
class report_files_on_disk : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/report_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before put returns.
    void put(const std::string& name, const std::string& text) const { std::ofstream(path(name), std::ios::binary) << text; }
    // Every file in the folder, so that a temporary left behind shows.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir;
};

std::function<bool(std::FILE*)> writes(const std::string& text) {
    // The text is captured by value because the function outlives the caller's argument, which may
    // be a temporary made from a literal. With an item size of 1, fwrite returns a count of bytes,
    // so a short write gives false.
    return [text](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
}
// A report whose writer gives up half way, as a full disk would make it.
std::function<bool(std::FILE*)> cut_short(const std::string& text) {
    // For "new xml", 7 bytes, this writes 7 / 2 = 3 of them, "new", and then reports failure, so a
    // target written directly would be left with partial text.
    return [text](std::FILE* f) {
        std::fwrite(text.data(), 1, text.size() / 2, f);
        return false;
    };
}

TEST_F(report_files_on_disk, a_report_that_fails_leaves_its_old_file_and_the_other_is_written) {
    put("r.json", "old json");
    put("r.xml", "old xml");
    // Declared outside the block so that the message outlives the two report_file objects, whose
    // destructors must have run before the folder is listed.
    std::string failed;
    {
        report_file json{"--json", path("r.json")}, junit{"--junit", path("r.xml")};
        ASSERT_EQ(prepare_reports({&json, &junit}, {}), "");
        failed = commit_reports({{&json, writes("new json")}, {&junit, cut_short("new xml")}});
    }
    EXPECT_EQ(failed, "cannot write the --junit report to \"" + path("r.xml") + "\": the write was cut short");
    EXPECT_EQ(slurp(path("r.json")), "new json");
    EXPECT_EQ(slurp(path("r.xml")), "old xml") << "half a report never replaces the one that was there";
    EXPECT_EQ(files(), (std::vector<std::string>{"r.json", "r.xml"})) << "no temporary file outlives its report";
}

TEST_F(report_files_on_disk, a_run_that_never_writes_its_reports_leaves_what_was_there) {
    put("r.json", "old json");
    {
        report_file json{"--json", path("r.json")}, trace{"--trace", path("t.jsonl")};
        ASSERT_EQ(prepare_reports({&json, &trace}, {}), "");
    }
    EXPECT_EQ(slurp(path("r.json")), "old json");
    EXPECT_EQ(files(), std::vector<std::string>{"r.json"}) << "a report not written is not created either";
}

TEST_F(report_files_on_disk, a_link_is_written_through_and_stays_a_link) {
    put("real.json", "old");
    fs::create_symlink(path("real.json"), path("link.json"));
    report_file json{"--json", path("link.json")};
    ASSERT_EQ(prepare_reports({&json}, {}), "");
    ASSERT_EQ(commit_reports({{&json, writes("new")}}), "");
    // Renaming a finished file onto link.json itself would replace the link with a plain file;
    // this check catches that.
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_EQ(slurp(path("real.json")), "new");
}

// Reports that cannot all be written are refused before the run.
struct refusal_case {
    const char* name;
    std::string first, second; // the --json and --junit paths, under the folder unless "-"
    std::string input;         // a file the run reads, under the folder; "" for none
    std::string says;          // the start of the message, after the folder's path is put in for @
};
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class report_refusals : public report_files_on_disk, public testing::WithParamInterface<refusal_case> {
protected:
    // Empty and "-" pass through unchanged, since joining them to the folder would turn no file
    // and standard output into real paths.
    std::string at(const std::string& name) const { return name == "-" || name.empty() ? name : path(name); }
};

TEST_P(report_refusals, are_told_before_anything_is_written) {
    const refusal_case& c = GetParam();
    // Serves as the directory target of one case and lets folder/../r.json resolve in another.
    fs::create_directory(path("folder"));
    put("scenario.txt", "seed 1\n");
    report_file json{"--json", at(c.first)}, junit{"--junit", at(c.second)};
    std::string says = c.says;
    // Replaces just the first @, which is enough as no case has two; the standard output case has
    // none.
    if (const std::size_t a = says.find('@'); a != std::string::npos)
        says.replace(a, 1, dir);
    // Compares only as much as the case states, so more wording may follow it. An empty answer,
    // meaning accepted, still fails, because its substr is empty too.
    EXPECT_EQ(prepare_reports({&json, &junit}, {at(c.input)}).substr(0, says.size()), says);
    EXPECT_EQ(files(), (std::vector<std::string>{"folder", "scenario.txt"})) << "nothing is made ready";
}

// The second case spells one file in two ways, so comparing the path strings alone would miss the
// clash.
INSTANTIATE_TEST_SUITE_P(
    cases, report_refusals,
    testing::Values(refusal_case{"both_to_one_file", "r.json", "r.json", "", "--json and --junit both go to \"@/r.json\""},
                    refusal_case{"both_to_one_file_by_another_way", "r.json", "folder/../r.json", "",
                                 "--json and --junit both go to \"@/folder/../r.json\""},
                    refusal_case{"both_to_standard_output", "-", "-", "", "--json and --junit both go to standard output (-)"},
                    refusal_case{"over_the_scenario_file", "scenario.txt", "", "scenario.txt",
                                 "the --json report would overwrite \"@/scenario.txt\", which the run reads"},
                    refusal_case{"onto_a_folder", "folder", "", "", "cannot write the --json report to \"@/folder\": it is a directory"}),
    case_name{});

} // namespace
