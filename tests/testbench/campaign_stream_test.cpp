// A campaign's runs kept on disk and its reports written one run at a time:
// what comes back from the store gives the very reports the runs
// themselves give, the streamed JSON and JUnit are byte for byte the
// documents written whole, and a run read back from the JSON report is the
// run that was written.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/campaign/result_binary.h"
#include "testbench/campaign/result_store.h"
#include "testbench/campaign/run_json.h"
#include "testbench/reports/junit_document.h"
#include "testbench/reports/reports.h"
#include "tests/support/case_name.h"
#include "tests/testbench/campaign_support.h"

using namespace sim;
using namespace campaign_support;

namespace {

// Builds the result the way a campaign would: the item and its observation go in first, then judge
// compares them and its findings become the differences. as_catalog_says, changed and
// observed_only all end here, so no test writes differences by hand.
campaign_result judged(campaign_item item, observed_outcome o) {
    campaign_result r{std::move(item), std::move(o), {}};
    // Reads r.item and r.observed, not the parameters, which have been moved from by now.
    r.differences = judge(r.item, r.observed);
    return r;
}

campaign_result as_catalog_says(const char* name) { return judged(catalog_item(entry(name)), as_expected(entry(name).expect)); }

// The change is applied before judging, so the differences are those of the altered observation.
// It is a plain function pointer and is called unconditionally, so null will not do.
campaign_result changed(const char* name, void (*change)(observed_outcome&)) {
    observed_outcome o = as_expected(entry(name).expect);
    change(o);
    return judged(catalog_item(entry(name)), o);
}

// Verdict and cell text change together, because as_expected keeps them in step: a passed row
// shows "passed". Changing one alone would make an observation that contradicts itself.
void interrupt_passes(observed_outcome& o) {
    o.rows[at(12)] = verdict::passed;
    o.cells[at(12)] = "passed";
}

// Throws away all that as_expected filled in, so that only the error text is left.
void not_made(observed_outcome& o) {
    o = observed_outcome{};
    o.error = "no process for the run";
}

// Unlike not_made, this keeps the rows, cells and screen of the run and changes only how it ended.
void crashed(observed_outcome& o) {
    o.end = run_end::station_failed;
    o.error = "the master crashed";
}

// Texts as stations write them: a byte that is not UTF-8, a control character.
void odd_bytes(observed_outcome& o) {
    // 0xC3 opens a two-byte UTF-8 sequence, and here the text ends before the second byte. mend
    // looks for this very byte, so the two must change together.
    o.master_row20 = "data error at 3 d - \xC3";
    // Tab and bell are valid UTF-8, so they must come back from the JSON unchanged; only the byte
    // above is replaced.
    o.message = "tab\there, bell\x07";
}

// The item loses its expectation, but the observation is still built from the catalog entry's. The
// result is a realistic run with nothing to be judged against.
campaign_result observed_only(const char* name, void (*change)(observed_outcome&)) {
    campaign_item item = catalog_item(entry(name));
    item.expect.reset();
    observed_outcome o = as_expected(entry(name).expect);
    change(o);
    return judged(item, o);
}

// For observed_only when the observation is to stay as it is, since that function always calls its
// change.
void nothing(observed_outcome&) {}

// The runs are given by a function, not held as a vector, so they are built when a test asks for
// them and not during static initialisation, and each caller gets its own copy to alter.
struct runs_case {
    const char* name;
    std::vector<campaign_result> (*runs)();
};

// googletest finds this by argument-dependent lookup and prints the name in its messages; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const runs_case& c, std::ostream* os) { *os << c.name; }

// The order matters: json_what_ran takes the set at index 1 and relies on its eight runs, a number
// that also stands in the expected strings of WHAT_RAN.
const runs_case RUN_SETS[] = {
    {"none", [] { return std::vector<campaign_result>{}; }},
    {"every_standing",
     [] {
         return std::vector<campaign_result>{as_catalog_says("healthy"), changed("irq-dead", interrupt_passes),
                                             changed("master-absent", not_made), observed_only("acks-lost", nothing),
                                             observed_only("slave-q9", not_made), changed("switch-stuck-down", crashed),
                                             as_catalog_says("switch-stuck-up"), as_catalog_says("buffer-no-fall-escapes")};
     }},
    {"odd_bytes",
     [] {
         // The first run keeps its expectation, so the odd texts go through judge; the second has
         // none and carries them in its observation only.
         return std::vector<campaign_result>{changed("message-corrupted", odd_bytes), observed_only("irq-dead", odd_bytes)};
     }},
    {"random_faults",
     [] {
         std::vector<campaign_result> runs;
         for (campaign_item& item : random_items(12, 99)) {
             // Must come before the next line, which moves the item away while its run is still
             // needed here.
             observed_outcome o = agreeing_bench(item.run);
             runs.push_back(judged(std::move(item), std::move(o)));
         }
         return runs;
     }},
};

// Takes the store's runs and a plain vector alike, so both sides of a comparison go through the
// same printing.
std::string printed(const campaign_runs& runs) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_matrix(out, runs);
    // open_memstream brings text and size up to date only on a flush or a close, so the stream is
    // closed before either is read.
    std::fclose(out);
    // Built from the size, not up to the first zero byte, so a stray NUL in the output would show
    // up in the comparison.
    std::string s(text, size);
    // The buffer was allocated by open_memstream and belongs to the caller, who frees it once the
    // copy is made.
    std::free(text);
    return s;
}

class stored_runs : public testing::TestWithParam<runs_case> {};

// Does to a text what nlohmann's replace handler does to a lone 0xC3: puts U+FFFD, the bytes EF BF
// BD, in its place. It replaces every 0xC3, even one that begins a valid character, so it suits
// only texts where that byte stands alone. The search may resume at the same place because the
// replacement holds no 0xC3.
void mend(std::string& text) {
    for (std::size_t at = text.find('\xC3'); at != std::string::npos; at = text.find('\xC3', at))
        text.replace(at, 1, "\xEF\xBF\xBD");
}

// Stored in the reverse of their order, as runs that end late in a campaign do.
TEST_P(stored_runs, give_the_reports_of_the_runs_themselves) {
    const std::vector<campaign_result> runs = GetParam().runs();
    result_store store(runs.size());
    ASSERT_TRUE(store.ok()) << store.error();
    // Testing before decrementing keeps the unsigned index from wrapping: eight runs are put at 7
    // down to 0, and with no runs the body is never entered.
    for (std::size_t i = runs.size(); i-- > 0;)
        ASSERT_TRUE(store.put(i, report_form(runs[i]))) << store.error();
    // The store holds only report_form of each run, while the other side has the full runs.
    // Equality therefore also shows that the reports need nothing report_form leaves out.
    EXPECT_EQ(printed(store.runs()), printed(runs));
    EXPECT_EQ(matrix_json(store.runs()), matrix_json(runs));
    EXPECT_EQ(matrix_junit(store.runs()), matrix_junit(runs));
    EXPECT_EQ(campaign_exit_status(store.runs()), campaign_exit_status(runs));
    // Asked last, so that it covers the reads made for all the reports above.
    EXPECT_EQ(store.read_error(), "");
}

// The picture's runs kept with their screens: the page written from the
// store, a part at a time (some passes left half-way), is the page of the runs.
TEST_P(stored_runs, give_the_picture_of_the_runs_themselves) {
    std::vector<campaign_result> runs = GetParam().runs();
    // Both pages are made from the reduced runs, so any difference between them comes from the
    // store or from writing in parts.
    for (campaign_result& r : runs)
        r = picture_form(r);
    result_store store(runs.size());
    ASSERT_TRUE(store.ok()) << store.error();
    for (std::size_t i = runs.size(); i-- > 0;)
        ASSERT_TRUE(store.put(i, runs[i])) << store.error();
    std::ostringstream page;
    write_matrix_html(page, store.runs(), "stored runs");
    EXPECT_EQ(page.str(), matrix_html(runs, "stored runs"));
    EXPECT_EQ(store.read_error(), "");
}

// A stopped campaign's store has places no run reached: its reports are those of the runs that are there.
TEST_P(stored_runs, with_places_left_empty_give_the_reports_of_the_runs_there) {
    const std::vector<campaign_result> runs = GetParam().runs();
    // Runs go to the odd places, so there is a gap before the first, between each two and after
    // the last. Eight runs make 17 places: 1, 3, up to 15 are filled and nine stay empty. With no
    // runs there is a single empty place.
    result_store store(2 * runs.size() + 1);
    ASSERT_TRUE(store.ok()) << store.error();
    for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_TRUE(store.put(2 * i + 1, report_form(runs[i])));
    // Counts the runs put, not the places the store was made with.
    EXPECT_EQ(store.stored(), runs.size());
    EXPECT_EQ(printed(store.runs()), printed(runs));
    EXPECT_EQ(matrix_json(store.runs()), matrix_json(runs));
}

// Besides the round trip, this pins down that an encoding has exactly one valid length: each
// shorter prefix and one byte more must be refused.
TEST_P(stored_runs, keep_their_bytes_exactly) {
    for (const campaign_result& r : GetParam().runs()) {
        const std::string bytes = encode_result(report_form(r));
        campaign_result back;
        ASSERT_TRUE(decode_result(bytes, back)) << r.item.name;
        EXPECT_EQ(encode_result(back), bytes) << r.item.name;
        EXPECT_EQ(back.observed.master_row20, r.observed.master_row20) << r.item.name;
        EXPECT_EQ(back.differences, r.differences) << r.item.name;
        // Starts at 0, so empty input must be refused too. back is handed to the decoder again
        // here, which is why the checks of its content stand above this loop.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(decode_result(bytes.substr(0, cut), back)) << r.item.name << " cut to " << cut << " bytes";
        EXPECT_FALSE(decode_result(bytes + '\0', back)) << r.item.name << " with a byte too many";
    }
}

TEST_P(stored_runs, read_back_from_their_json_are_the_runs_written) {
    for (const campaign_result& r : GetParam().runs()) {
        campaign_result back;
        std::string error;
        // The replace handler is needed because dump by default throws on text that is not UTF-8.
        // Going through text and parse, rather than using the value directly, means j holds what a
        // reader of the report would get.
        const nlohmann::json j = nlohmann::json::parse(run_to_json(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        ASSERT_TRUE(run_from_json(j, back, error)) << r.item.name << ": " << error;
        EXPECT_EQ(run_to_json(back), j) << r.item.name;
        // The JSON mends what is not UTF-8 (the lone byte of odd_bytes), and keeps the rest.
        campaign_result mended = report_form(r);
        // Only the fields that can carry the lone byte are mended: the master's row 20 and the
        // differences. The message of odd_bytes is valid UTF-8 and must match as it is.
        mend(mended.observed.master_row20);
        for (std::string& d : mended.differences)
            mend(d);
        // Comparing the encodings checks everything the binary form holds in one step, so a field
        // added to that form but forgotten in the JSON fails here once a run gives it a value.
        EXPECT_EQ(encode_result(back), encode_result(mended)) << r.item.name;
    }
}

// Five tests over four sets of runs make twenty cases. The names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(runs, stored_runs, testing::ValuesIn(RUN_SETS), case_name{});

// ---- the JSON report -------------------------------------------------------------------

struct notes_case {
    const char* name;
    matrix_notes notes;
};

void PrintTo(const notes_case& c, std::ostream* os) { *os << c.name; }

matrix_notes stopped_notes() {
    matrix_notes n;
    n.stopped = "stopped by signal 2 (Interrupt)";
    n.planned = 300;
    return n;
}

// Shard 3 of 4 of a campaign of 300 runs. whole is the size of the entire campaign, and the report
// gives it as "runs" even where fewer runs are written.
matrix_notes shard_notes() {
    matrix_notes n;
    n.shard = 3;
    n.shards = 4;
    n.whole = 300;
    n.campaign.random = 300;
    n.campaign.seed = 7;
    return n;
}

// planned is this shard's share, 300 / 4 = 75, while whole stays 300.
matrix_notes stopped_shard_notes() {
    matrix_notes n = shard_notes();
    n.stopped = "stopped by signal 15 (Terminated)";
    n.planned = 75;
    // Replaces the whole campaign taken over from shard_notes, by position: random 0, seed 1, then
    // the chosen entries. With random at 0 the report calls the campaign a catalog one and gives
    // no seed.
    n.campaign = {0, 1, {"healthy", "irq-dead"}};
    return n;
}

const notes_case NOTES[] = {
    {"whole", {}},
    {"stopped", stopped_notes()},
    {"shard", shard_notes()},
    {"stopped_shard", stopped_shard_notes()},
};

class json_report : public testing::TestWithParam<notes_case> {};

// Written a run at a time, the document is what nlohmann::json writes of it whole.
TEST_P(json_report, is_the_document_as_written_whole) {
    const matrix_notes& notes = GetParam().notes;
    // Each of the notes is tried with each set of runs, the empty one included, as a streamed
    // array is easiest to get wrong with no elements.
    for (const runs_case& set : RUN_SETS) {
        const std::vector<campaign_result> runs = set.runs();
        std::ostringstream out;
        write_matrix_json(out, runs, notes);
        const std::string text = out.str();
        // With exceptions off, a broken document comes back as discarded, and the assertion can
        // print its text instead of ending in a throw.
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << set.name << ":\n" << text;
        // nlohmann::json keeps members sorted by key, so the streaming writer must write them in
        // that order too, indented by two and with one newline at the end. A member added out of
        // order fails here though the JSON is valid.
        EXPECT_EQ(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", text) << set.name;
        EXPECT_EQ(doc.at("runs").size(), runs.size()) << set.name;
        EXPECT_EQ(doc.contains("stopped"), !notes.stopped.empty()) << set.name;
        // Shards are numbered from 1, so 0 means that the report is not a shard's.
        EXPECT_EQ(doc.at("provenance").contains("shard"), notes.shard > 0) << set.name;
        // Being stopped outweighs the runs: even if all of them were as expected, the status is
        // the bench error.
        EXPECT_EQ(doc.at("exit_status").get<int>(), notes.stopped.empty() ? campaign_exit_status(runs) : EXIT_BENCH_ERROR)
            << set.name;
    }
}

INSTANTIATE_TEST_SUITE_P(notes, json_report, testing::ValuesIn(NOTES), case_name{});

// What ran is told alike by a campaign made whole, a shard of it and a merge
// of its shards: only how the report was made differs.
struct what_ran_case {
    const char* name;
    matrix_notes notes;
    const char* campaign;   // the "campaign" member, compact, without bench_version
    const char* provenance; // the "provenance" member, compact
};

void PrintTo(const what_ran_case& c, std::ostream* os) { *os << c.name; }

// Works on its own copy and returns it, so a table entry can add a command line to ready-made
// notes in one expression.
matrix_notes made_by(matrix_notes n, std::vector<std::string> command_line) {
    n.command_line = std::move(command_line);
    return n;
}

matrix_notes merged_notes() {
    matrix_notes n;
    n.campaign.random = 300;
    n.campaign.seed = 7;
    n.command_line = {"testbench", "campaign", "merge", "s2.json", "s1.json"};
    n.merged = {{1, {"tb", "campaign", "--shard", "1/2"}}, {2, {"tb", "campaign", "--shard", "2/2"}}};
    return n;
}

// The expected strings are compared as text, so their keys must be in alphabetical order, as dump
// writes them. "runs" is 300 where the notes set whole and 8, the runs actually written, where
// they do not.
const what_ran_case WHAT_RAN[] = {
    {"the_catalog_whole", made_by({}, {"testbench", "campaign", "--json", "it's.json"}),
     R"({"kind":"catalog","only":[],"runs":8})", R"({"command_line":["testbench","campaign","--json","it's.json"]})"},
    {"catalog_entries_stopped", made_by(stopped_shard_notes(), {}),
     R"({"kind":"catalog","only":["healthy","irq-dead"],"runs":300})",
     R"({"command_line":[],"shard":{"campaign":{"kind":"catalog","only":["healthy","irq-dead"]},"count":4,"index":3,"runs":300}})"},
    {"random_shard", made_by(shard_notes(), {"tb"}), R"({"faults":300,"kind":"random","runs":300,"seed":7})",
     R"({"command_line":["tb"],"shard":{"campaign":{"faults":300,"kind":"random","seed":7},"count":4,"index":3,"runs":300}})"},
    {"random_merged", merged_notes(), R"({"faults":300,"kind":"random","runs":8,"seed":7})",
     R"({"command_line":["testbench","campaign","merge","s2.json","s1.json"],"shards":[)"
     R"({"command_line":["tb","campaign","--shard","1/2"],"shard":{"campaign":{"faults":300,"kind":"random","seed":7},"count":2,"index":1,"runs":8}},)"
     R"({"command_line":["tb","campaign","--shard","2/2"],"shard":{"campaign":{"faults":300,"kind":"random","seed":7},"count":2,"index":2,"runs":8}}]})"},
};

class json_what_ran : public testing::TestWithParam<what_ran_case> {};

TEST_P(json_what_ran, says_the_campaign_and_how_the_report_was_made) {
    const what_ran_case& c = GetParam();
    const std::vector<campaign_result> runs = RUN_SETS[1].runs(); // eight runs
    std::ostringstream out;
    write_matrix_json(out, runs, c.notes);
    nlohmann::json doc = nlohmann::json::parse(out.str(), nullptr, false);
    // Checked before any indexing, because operator[] on a non-const object would quietly add a
    // missing member as null.
    ASSERT_TRUE(doc.is_object() && doc.contains("campaign") && doc.contains("provenance")) << out.str();
    EXPECT_EQ(doc["campaign"]["bench_version"], BENCH_VERSION);
    // Compared on its own and then taken out, so that a new bench version does not touch the
    // expected strings.
    doc["campaign"].erase("bench_version");
    EXPECT_EQ(doc["campaign"].dump(), c.campaign);
    EXPECT_EQ(doc["provenance"].dump(), c.provenance);
}

INSTANTIATE_TEST_SUITE_P(notes, json_what_ran, testing::ValuesIn(WHAT_RAN), case_name{});

// ---- JUnit, case by case ---------------------------------------------------------------

struct junit_case_set {
    const char* name;
    junit_suite suite;
};

void PrintTo(const junit_case_set& c, std::ostream* os) { *os << c.name; }

junit_case passed_case(const char* name) {
    junit_case c;
    c.classname = "campaign.none";
    c.name = name;
    c.system_out = "fault: none\nexpected: passes\nobserved: passes\n";
    return c;
}

// Fills each text with something XML cannot take as it stands: markup characters, quotes, control
// characters and a lone UTF-8 lead byte. Only an error gets a type; a failure leaves it empty.
junit_case bad_case(junit_result result) {
    junit_case c;
    c.classname = "campaign.a <class> & \"quoted\"";
    c.name = "odd\x01name\xC3";
    c.result = result;
    c.message = "expected <passes>, observed & more";
    c.type = result == junit_result::error ? "bench" : "";
    c.text = "line one\nline <two> & \x1b[7m\n";
    return c;
}

// No time and a time of zero are different things here: nullopt leaves the suite without one.
junit_suite suite_of(std::vector<junit_case> cases, std::string error = {}, std::optional<vtime> time = std::nullopt) {
    junit_suite s;
    s.name = "testbench.campaign";
    s.cases = std::move(cases);
    s.error = std::move(error);
    s.time = time;
    return s;
}

junit_case timed(junit_case c, vtime t) {
    c.time = t;
    return c;
}

// The last suite has a case timed at 0, which must be treated as a time that was given and not as
// one left out.
const junit_case_set JUNIT_SUITES[] = {
    {"no_case", suite_of({})},
    {"no_case_and_an_error", suite_of({}, "the campaign was stopped")},
    {"one_case", suite_of({passed_case("healthy")})},
    {"failed_and_in_error", suite_of({passed_case("a"), bad_case(junit_result::failure), bad_case(junit_result::error)})},
    {"cases_an_error_and_a_time", suite_of({passed_case("a"), bad_case(junit_result::error)}, "stopped <early> & \x02", 1500 * VT_MS)},
    {"cases_with_times", suite_of({timed(passed_case("a"), 6048 * VT_MS), timed(bad_case(junit_result::failure), 0)})},
};

class junit_stream : public testing::TestWithParam<junit_case_set> {};

TEST_P(junit_stream, writes_what_the_whole_document_writes) {
    const junit_suite& suite = GetParam().suite;
    // The totals are handed over beforehand because they are attributes of an element that opens
    // before its cases, and a streaming writer cannot go back to fill them in. They count cases
    // only; the suite's own error reaches the writer through suite.
    junit_counts counts;
    counts.tests = suite.cases.size();
    for (const junit_case& c : suite.cases) {
        counts.failures += c.result == junit_result::failure ? 1 : 0;
        counts.errors += c.result == junit_result::error ? 1 : 0;
    }
    std::size_t next = 0;
    std::ostringstream out;
    // The writer pulls the cases: each call fills c and returns true, or returns false when there
    // are none left.
    write_junit_xml(out, suite, counts, [&](junit_case& c) {
        // Tested before the read, so a suite without cases ends at the first call and nothing is
        // read past the end.
        if (next == suite.cases.size())
            return false;
        c = suite.cases[next++];
        return true;
    });
    EXPECT_EQ(out.str(), junit_xml(suite));
}

INSTANTIATE_TEST_SUITE_P(suites, junit_stream, testing::ValuesIn(JUNIT_SUITES), case_name{});

// ---- what is no run --------------------------------------------------------------------

struct bad_run_case {
    const char* name;
    void (*spoil)(nlohmann::json&);
    const char* saying;
};

void PrintTo(const bad_run_case& c, std::ostream* os) { *os << c.name; }

// Each entry spoils one thing in an otherwise valid run, so the refusal can only come from that.
// The last replaces the run by an array, which is refused with the same words as an object lacking
// its scenario.
const bad_run_case BAD_RUNS[] = {
    {"no_scenario", [](nlohmann::json& j) { j.erase("scenario"); }, "a run: no \"scenario\""},
    {"class_not_text", [](nlohmann::json& j) { j["class"] = 3; }, "\"class\" is not a text"},
    {"a_row_missing", [](nlohmann::json& j) { j["observed"]["rows"].erase("Interrupt test"); }, "\"rows\" is not the board's rows"},
    {"a_verdict_unknown", [](nlohmann::json& j) { j["observed"]["rows"]["Interrupt test"] = "maybe"; },
     "\"rows\" has no verdict for \"Interrupt test\""},
    {"an_end_unknown", [](nlohmann::json& j) { j["observed"]["end"] = "tired"; }, "\"end\" is no way for a run to end"},
    {"an_outcome_unknown", [](nlohmann::json& j) { j["expected"]["kind"] = "wins"; }, "\"kind\" is no outcome"},
    {"time_below_zero", [](nlohmann::json& j) { j["observed"]["virtual_time_us"] = -1; }, "\"virtual_time_us\" is not a count"},
    {"summary_of_another_run", [](nlohmann::json& j) { j["observed"]["summary"] = "hangs in Dip switch test"; },
     "its observed \"summary\" or \"kind\" is not what its observation says"},
    {"expected_summary_of_another", [](nlohmann::json& j) { j["expected"]["summary"] = "escapes"; },
     "its expected \"summary\" is not what its expectation says"},
    {"match_against_differences", [](nlohmann::json& j) { j["match"] = true; }, "its \"match\" is not what its differences say"},
    {"differences_not_texts", [](nlohmann::json& j) { j["differences"] = {1, 2}; },
     "\"differences\" holds something other than text"},
    {"not_an_object", [](nlohmann::json& j) { j = nlohmann::json::array(); }, "a run: no \"scenario\""},
};

class run_json_reading : public testing::TestWithParam<bad_run_case> {};

TEST_P(run_json_reading, refuses_what_is_no_run_and_says_why) {
    // The run must have an expectation and differ from it: the entries that alter "expected" need
    // the first, and setting "match" to true is a contradiction only with the second.
    nlohmann::json j = run_to_json(changed("irq-dead", interrupt_passes));
    GetParam().spoil(j);
    campaign_result r;
    std::string error;
    EXPECT_FALSE(run_from_json(j, r, error));
    // Looks for the words anywhere in the message, so the reader may say more around them, such as
    // which run it was.
    EXPECT_NE(error.find(GetParam().saying), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(runs, run_json_reading, testing::ValuesIn(BAD_RUNS), case_name{});

} // namespace
