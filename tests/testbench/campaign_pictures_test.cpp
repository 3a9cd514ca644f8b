// The campaign as a person reads it: the text matrix within 100 columns
// whatever its texts, losing none of them; and the HTML picture with its
// coverage table, escapes, mismatches and every run's screens a link away.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testbench/campaign/catalog.h"
#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/html_page.h"

using namespace sim;

namespace {

// The rows and cells arrays of an outcome are indexed by position in BOARD_ROWS, while catalog
// expectations name a screen row, so indexing by screen row goes through here.
std::size_t at(int row) { return static_cast<std::size_t>(board_index(row)); }

// A run that showed what its catalog entry expects, with the slave's failed
// row in reverse video.
campaign_result as_catalog_says(const char* name) {
    // The name has to be one the catalog holds, because the entry is dereferenced right after this
    // check.
    const catalog_entry* e = find_catalog_entry(name);
    EXPECT_NE(e, nullptr) << name;
    campaign_result r{catalog_item(*e), {}, {}};
    observed_outcome& o = r.observed;
    o.ran = true;
    // Only an expected hang ends at the virtual time bound; every other kind of outcome is shown
    // as a slave that halted.
    o.end = e->expect.kind == outcome_kind::hangs ? run_end::virtual_bound : run_end::slave_halted;
    o.rows = e->expect.rows;
    // Text and reverse-video mask get the same 24 lines, so one index serves both. Screen rows
    // count from 1, hence the "row - 1" below.
    o.slave_screen.assign(24, "");
    o.slave_reverse.assign(24, "");
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i) {
        const int row = BOARD_ROWS[i].row;
        const bool failed = o.rows[i] == verdict::failed;
        o.cells[i] = o.rows[i] == verdict::passed ? "passed" : failed ? "***  failed  ***" : "not done";
        std::string line(BOARD_ROWS[i].label);
        // Padding the label to one less than STATUS_COLUMN makes the appended cell text start
        // exactly in that column. The mask below is padded by the same amount, so its marks lie
        // under the failed text.
        line.resize(static_cast<std::size_t>(STATUS_COLUMN - 1), ' ');
        o.slave_screen[static_cast<std::size_t>(row - 1)] = line + o.cells[i];
        if (failed)
            o.slave_reverse[static_cast<std::size_t>(row - 1)] = std::string(static_cast<std::size_t>(STATUS_COLUMN - 1), ' ') + "################";
    }
    o.message = e->expect.message;
    o.master_row20 = e->expect.master_row20;
    // The mask has one mark under each letter of MASTER and blanks under the indentation, which is
    // why the HTML test expects the two blanks outside the reverse-video span.
    o.master_screen = {"", "  MASTER"};
    o.master_reverse = {"", "  ######"};
    // The entry's own cell texts replace the general wording set by the loop above, so this has to
    // come after it.
    for (const cell_expectation& c : e->expect.cells)
        o.cells[at(c.row)] = c.text;
    // Whole lines are replaced last, over the label and cell the loop composed; the reverse-video
    // mask of that line stays as it was.
    for (const line_expectation& l : e->expect.lines)
        o.slave_screen[static_cast<std::size_t>(l.row - 1)] = l.text;
    // The differences belong to the item and observation as they are now. A test that changes
    // either one afterwards must call judge again, or the reports would show stale differences.
    r.differences = judge(r.item, r.observed);
    return r;
}

// Collects in memory what print_matrix writes to a stream. The buffer and its size are only
// settled once the stream is closed, so fclose comes before the string is built, and the buffer is
// then the caller's to free.
std::string printed(const std::vector<campaign_result>& results) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_matrix(out, results);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

// Dropping blanks and line breaks from both the printed text and the text sought lets a cell be
// found however it was wrapped: "irq dead" and "irq\n   dead" both become "irqdead".
std::string without_blanks(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n'; }), s.end());
    return s;
}

// The runs' table of a printed matrix read column by column: a line that
// starts with two blanks and then text is a fault's; any other line is cut
// where the header's columns start.
struct table_columns {
    std::string name, outcome, match, faults;
};

// Takes the column positions from the header line itself, so the tests need not know the widths
// the matrix chose. The text must contain a line starting with "scenario ".
table_columns read_columns(const std::string& text) {
    table_columns c;
    // The search includes the line break before the word, so that only a line start matches;
    // adding 1 steps over that break.
    const std::size_t header = text.find("\nscenario ") + 1;
    const std::size_t header_end = text.find('\n', header);
    const std::string head = text.substr(header, header_end - header);
    const std::size_t outcome_at = head.find("expected / observed"), match_at = head.find("match");
    std::size_t at = text.find('\n', header_end + 1) + 1; // past "  fault"
    // An empty line, one whose first character is the line break, ends the table.
    while (at < text.size() && text[at] != '\n') {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // A wrapped line may stop before a later column starts. The size check yields an empty
        // piece there, where substr would throw for a start beyond the end.
        auto slice = [&line](std::size_t from, std::size_t to) { return from < line.size() ? line.substr(from, to - from) : ""; };
        // The third character decides: a continuation line whose name column is empty has a blank
        // there too, so it is cut into columns and not taken for a fault.
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
            c.faults += line;
        } else {
            c.name += slice(0, outcome_at);
            c.outcome += slice(outcome_at, match_at);
            c.match += slice(match_at, std::string::npos);
        }
        at = end + 1;
    }
    // Stripping waits until all lines are joined, because a cell's pieces only become one
    // searchable text when the padding between them is gone.
    c.name = without_blanks(c.name);
    c.outcome = without_blanks(c.outcome);
    c.faults = without_blanks(c.faults);
    return c;
}

// ---- the text matrix within 100 columns -------------------------------------------

struct width_case {
    const char* name;
    // Edits the middle of three results before it is judged again. Lambdas without captures
    // convert to this plain function pointer.
    void (*change)(campaign_result&);
};

// GoogleTest finds this overload by argument type and prints the case's name in messages, where it
// would otherwise dump the struct's bytes.
void PrintTo(const width_case& c, std::ostream* os) { *os << c.name; }

class text_matrix : public testing::TestWithParam<width_case> {};

TEST_P(text_matrix, fits_100_columns_and_keeps_every_text) {
    // The run under change stands between two untouched ones, so its wrapped lines have table rows
    // both before and after them.
    std::vector<campaign_result> results = {as_catalog_says("healthy"), as_catalog_says("buffer-coupling-aggressor-above-change"),
                                            as_catalog_says("irq-dead")};
    GetParam().change(results[1]);
    // The change may have replaced the observation or the item, so the differences computed by
    // as_catalog_says no longer apply.
    results[1].differences = judge(results[1].item, results[1].observed);
    const std::string text = printed(results);
    std::size_t row = 0;
    for (std::size_t start = 0; start < text.size(); ++row) {
        const std::size_t end = text.find('\n', start);
        EXPECT_LE(end - start, MATRIX_TEXT_WIDTH) << "line " << row + 1 << " is too wide:\n" << text.substr(start, end - start);
        start = end + 1;
    }
    // Wrapping adds line breaks and indentation, never loses a character:
    // each column of the runs' table, read down, holds its cells whole.
    const table_columns columns = read_columns(text);
    const campaign_result& r = results[1];
    EXPECT_NE(columns.name.find(without_blanks(r.item.name)), std::string::npos) << "lost: " << r.item.name << "\n" << text;
    EXPECT_NE(columns.outcome.find(without_blanks(expected_summary(r.item))), std::string::npos) << text;
    EXPECT_NE(columns.outcome.find(without_blanks(observed_summary(r.observed))), std::string::npos) << text;
    EXPECT_NE(columns.faults.find(without_blanks(r.item.fault)), std::string::npos) << "lost: " << r.item.fault << "\n" << text;
    // Differences are sought in the whole text, because read_columns gathers only the cells and
    // faults of the runs' table.
    const std::string all = without_blanks(text);
    for (const std::string& d : r.differences)
        EXPECT_NE(all.find(without_blanks(d)), std::string::npos) << "lost: " << d << "\n" << text;
}

const width_case WIDTH_CASES[] = {
    {"catalog_texts", [](campaign_result&) {}},
    {"long_bench_error",
     [](campaign_result& r) {
         // Starting from a fresh outcome drops the screens and verdicts, leaving a run that has
         // nothing to show but its error.
         r.observed = observed_outcome{};
         r.observed.error = "the run's process was killed by signal 9 (Killed) while the slave was writing its closing banner "
                            "and the master waited for the coordination link";
     }},
    {"fault_without_blanks",
     [](campaign_result& r) {
         // The only blank follows the semicolon, leaving pieces of 85 and 83 characters. Each fits
         // a line of 100, but the two together do not.
         r.item.fault = "slave:buffer.coupling:aggressor=0x124,victim=0x123,bit=7,trigger=change,effect=clear; "
                        "master:network.lose_frames:every=3,kind=message,first=2,count=100000,direction=both";
     }},
    {"name_too_long_for_its_column",
     [](campaign_result& r) { r.item.name = "random-0001-buffer-coupling-aggressor-0x124-victim-0x123-bit-7-trigger-change"; }},
    {"word_longer_than_a_line", [](campaign_result& r) {
         r.observed = observed_outcome{};
         // With 150 characters and no blank the word cannot fit on one line, so the matrix has to
         // break inside it.
         r.observed.error = std::string(150, 'x');
     }},
};

// The case name becomes part of the test's name, so it has to be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(texts, text_matrix, testing::ValuesIn(WIDTH_CASES),
                         [](const testing::TestParamInfo<width_case>& row) { return std::string(row.param.name); });

// ---- the HTML picture ----------------------------------------------------------------

std::vector<campaign_result> four_results() {
    // The order matters: the page numbers its runs from 1, so results[0] is run-1 and results[3]
    // is run-4 in the tests below. The first two stay as the catalog expects.
    std::vector<campaign_result> results = {as_catalog_says("buffer-stuck-0-first-pass"), as_catalog_says("cpu-no-fall-bit-7"),
                                            as_catalog_says("irq-dead"), as_catalog_says("master-absent")};
    // irq-dead came out wrong: the interrupt test passed.
    campaign_result& wrong = results[2];
    // Verdict and cell text change together, so that the observation stays consistent in itself
    // and differs only from the catalog's expectation.
    wrong.observed.rows[at(12)] = verdict::passed;
    wrong.observed.cells[at(12)] = "passed";
    wrong.differences = judge(wrong.item, wrong.observed);
    // master-absent could not be run.
    results[3].observed = observed_outcome{};
    results[3].observed.error = "no process for the run";
    results[3].differences = judge(results[3].item, results[3].observed);
    return results;
}

// The element with that id, from its opening tag to the tag that closes
// it (counting the elements of the same name inside it), or "".
std::string element(const std::string& html, const std::string& id) {
    // The closing quote is part of the search, so asking for "run-4" does not find "run-40".
    const std::size_t at = html.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return "";
    // Steps back from the attribute to the start of its tag; the tag's name then runs up to the
    // first blank or ">".
    const std::size_t open = html.rfind('<', at);
    const std::string name = html.substr(open + 1, html.find_first_of(" >", open) - open - 1);
    int depth = 0;
    for (std::size_t i = open; i < html.size(); ++i) {
        // The character after the name must end it, or looking for "th" would also count "thead".
        // For a table within a table the depth goes 1, 2, 1, 0, and the text is returned at 0.
        if (html.compare(i, name.size() + 1, "<" + name) == 0 && (html[i + name.size() + 1] == ' ' || html[i + name.size() + 1] == '>'))
            ++depth;
        else if (html.compare(i, name.size() + 3, "</" + name + ">") == 0 && --depth == 0)
            return html.substr(open, i + name.size() + 3 - open);
    }
    // Reached only when the element is never closed; the rest of the page is returned.
    return html.substr(open);
}

TEST(matrix_html, colours_the_coverage_by_class_and_check) {
    const std::string html = matrix_html(four_results(), "four runs");
    const std::string coverage = element(html, "coverage");
    ASSERT_FALSE(coverage.empty()) << html;
    // Buffer stuck-at: its one fault caught by the data test, green at full share.
    EXPECT_NE(coverage.find("data-class=\"buffer stuck-at\" data-outcome=\"caught by Buffer ram data test\" "
                            "style=\"background:hsl(130,50%,48%)\" title=\"1 of 1 runs: caught by Buffer ram data test\">1</td>"),
              std::string::npos)
        << coverage;
    EXPECT_NE(coverage.find("class=\"cell escape\" data-class=\"6801 RAM\" data-outcome=\"escaped\""), std::string::npos) << coverage;
    EXPECT_NE(coverage.find("class=\"cell error\" data-class=\"network\" data-outcome=\"bench error\""), std::string::npos) << coverage;
    // Every cell that counts runs names runs that the table of runs has.
    std::set<std::string> keys;
    // The delimiter "re" is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    const std::regex run_row(R"re(<tr data-class="([^"]*)" data-outcome="([^"]*)">)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), run_row); it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1].str() + "|" + (*it)[2].str());
    const std::regex count_cell(R"re(<td class="cell [a-z]+" data-class="([^"]*)" data-outcome="([^"]*)")re");
    for (auto it = std::sregex_iterator(coverage.begin(), coverage.end(), count_cell); it != std::sregex_iterator(); ++it)
        EXPECT_EQ(keys.count((*it)[1].str() + "|" + (*it)[2].str()), 1u) << "a cell with no run: " << (*it)[0];
    // An escape the catalog expects counts as expected, so the stuck-at run and cpu-no-fall-bit-7
    // make the 2. The altered irq-dead is the 1 not as expected, and master-absent is the 1 not
    // run.
    EXPECT_NE(html.find("id=\"summary\">4 scenarios: 2 as expected, 1 not as expected, 1 not run &middot; exit status 2<"),
              std::string::npos);
}

TEST(matrix_html, tells_escapes_with_their_reasons_and_mismatches_with_their_differences) {
    const std::vector<campaign_result> results = four_results();
    const std::string html = matrix_html(results, "four runs");
    const std::string escapes = element(html, "escapes");
    EXPECT_NE(escapes.find("cpu-no-fall-bit-7"), std::string::npos) << escapes;
    // The page holds the reason in escaped form, so the sought text is passed through the same
    // escaping.
    EXPECT_NE(escapes.find(html_escape(results[1].item.expect->reason)), std::string::npos) << escapes;
    EXPECT_EQ(escapes.find("buffer-stuck-0-first-pass"), std::string::npos) << escapes;
    const std::string mismatches = element(html, "mismatches");
    // Using at(0) makes the test fail with an exception if judging found no difference.
    EXPECT_NE(mismatches.find(html_escape(results[2].differences.at(0))), std::string::npos) << mismatches;
    EXPECT_NE(mismatches.find("the bench could not run it: no process for the run"), std::string::npos) << mismatches;
}

TEST(matrix_html, every_run_has_its_screens_a_link_away) {
    const std::string html = matrix_html(four_results(), "four runs");
    std::set<std::string> ids;
    const std::regex id(R"re(id="([^"]+)")re");
    // Ids are gathered from the whole page first, because a link may point forward as well as
    // back.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "two elements with the id " << (*it)[1];
    const std::regex link(R"re(href="#([^"]+)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it)
        EXPECT_EQ(ids.count((*it)[1]), 1u) << "a link to nowhere: #" << (*it)[1];
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(ids.count(std::string("screen-slave-") + n), 1u) << "run " << n;
        EXPECT_EQ(ids.count(std::string("screen-master-") + n), 1u) << "run " << n;
    }
    // The failed cell in reverse video, on the row marked as the first failed.
    EXPECT_NE(element(html, "screen-slave-1")
                  .find("<span class=\"line marked\" data-row=\"5\">Buffer ram data test      <span class=\"rv\">***  failed  "
                        "***</span>"),
              std::string::npos)
        << element(html, "screen-slave-1");
    EXPECT_NE(element(html, "screen-master-1").find("  <span class=\"rv\">MASTER</span>"), std::string::npos);
    // The run that was not made says why, and has no screens.
    EXPECT_NE(element(html, "run-4").find("The bench could not run it: no process for the run"), std::string::npos);
    EXPECT_EQ(ids.count("screen-slave-4"), 0u);
}

// The kit beside March C- and MATS+ per memory fault model, as the text
// matrix has it: a fault the kit misses and March C- catches, one MATS+
// misses too; no table where no memory fault ran.
struct textbook_case {
    const char* name;
    // A function and not a ready list, so that the catalog is consulted while the test runs and
    // not while the static tables are being built.
    std::vector<campaign_result> (*runs)();
    std::vector<std::string> rows; // the table's rows after its head; none: no table
};

void PrintTo(const textbook_case& c, std::ostream* os) { *os << c.name; }

// Works on its own copy and judges it again, so the result reads as a run the bench could not
// make.
campaign_result not_made(campaign_result r) {
    r.observed = observed_outcome{};
    r.observed.error = "no process for the run";
    r.differences = judge(r.item, r.observed);
    return r;
}

const textbook_case TEXTBOOK_CASES[] = {
    {"cannot_fall_beside_stuck_at",
     [] {
         // The two cannot-fall runs make one row: the kit catches 1 of 2 (50%), March C- both and
         // MATS+ neither. The stuck-at row comes first although its run does not, and irq-dead
         // adds no row, being no memory fault.
         return std::vector<campaign_result>{as_catalog_says("buffer-no-fall-escapes"), as_catalog_says("buffer-stuck-0-first-pass"),
                                             as_catalog_says("buffer-no-fall-second-pass"), as_catalog_says("irq-dead")};
     },
     {"<tr data-model=\"buffer stuck-at\"><th>buffer stuck-at</th><td class=\"n\">1</td><td class=\"n\">1 (100%)</td>"
      "<td class=\"n\">1 (100%)</td><td class=\"n\">1 (100%)</td></tr>",
      "<tr data-model=\"buffer cannot fall\"><th>buffer cannot fall</th><td class=\"n\">2</td><td class=\"n\">1 (50%)</td>"
      "<td class=\"n\">2 (100%)</td><td class=\"n\">0 (0%)</td></tr>"}},
    {"no_memory_fault", [] { return std::vector<campaign_result>{as_catalog_says("irq-dead"), as_catalog_says("healthy")}; }, {}},
    {"a_memory_fault_not_made",
     [] { return std::vector<campaign_result>{not_made(as_catalog_says("buffer-stuck-0-first-pass")), as_catalog_says("irq-dead")}; },
     {}},
};

class matrix_html_textbook : public testing::TestWithParam<textbook_case> {};

TEST_P(matrix_html_textbook, sets_the_kit_beside_the_march_tests) {
    const textbook_case& c = GetParam();
    const std::string html = matrix_html(c.runs(), "runs");
    const std::string table = element(html, "textbook");
    // With no rows expected, both the table and its heading must be missing; the return keeps the
    // comparison below from asking for an empty table.
    if (c.rows.empty()) {
        EXPECT_EQ(table, "");
        EXPECT_EQ(html.find("March tests</h2>"), std::string::npos);
        return;
    }
    std::string rows;
    for (const std::string& r : c.rows)
        rows += r + "\n";
    const std::string head = "<tr><th>fault model</th><th>runs</th><th>kit</th><th>March C-</th><th>MATS+</th></tr>\n";
    // Comparing the whole element also catches an extra row or a changed order, which a search for
    // single rows would let through.
    EXPECT_EQ(table, "<table id=\"textbook\">\n" + head + rows + "</table>");
    // Beside the coverage table, before the table of every run.
    EXPECT_LT(html.find("id=\"coverage\""), html.find("id=\"textbook\""));
    EXPECT_LT(html.find("id=\"textbook\""), html.find("id=\"matrix\""));
}

INSTANTIATE_TEST_SUITE_P(runs, matrix_html_textbook, testing::ValuesIn(TEXTBOOK_CASES),
                         [](const testing::TestParamInfo<textbook_case>& i) { return std::string(i.param.name); });

} // namespace
