// The campaign's picture: the coverage per class and check as a coloured
// table, every run with its outcome, the escapes and their reasons, the
// mismatches, and each run's final screens. Written as it is made, a part
// at a time, each part a pass over the stored runs holding one of them.
#include <algorithm>
#include <ostream>
#include <sstream>

#include "testbench/campaign/judging.h"
#include "testbench/campaign/matrix.h"
#include "testbench/reports/html_page.h"
#include "testbench/reports/reports.h"

namespace {

// Several selectors are put together at run time and must keep their spelling: s0 to s2 from the
// exit status, m- and standing- followed by a standing_label's name, and caught, hang, escape and
// error from the kind given to count_cell.
constexpr std::string_view PAGE_CSS = R"(h2 { font-size: 16px; margin: 24px 0 8px; }
.summary { font-weight: 600; padding: 6px 10px; border-radius: 4px; display: inline-block; }
.summary.s0 { background: #d8f0d8; color: #135c13; }
.summary.s1 { background: #ffd9d4; color: #8a1308; }
.summary.s2 { background: #ffe8b0; color: #6b4700; }
table { border-collapse: collapse; background: #fff; }
th, td { border: 1px solid #d4d4cc; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #e9e9e2; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
#coverage th.check { writing-mode: vertical-rl; transform: rotate(180deg); white-space: nowrap; font-weight: 600; padding: 6px 3px; }
#coverage td.cell { text-align: center; min-width: 26px; font-weight: 600; cursor: pointer; }
#coverage td.cell.empty { cursor: default; color: #ccc; font-weight: 400; }
#coverage td.hang { background: #ffe08a; }
#coverage td.escape { background: #ffb870; }
#coverage td.error { background: #d9a0ff; }
#coverage td.mismatch { box-shadow: inset 0 0 0 2px #d0200e; }
#coverage td.cell.selected { outline: 3px solid #1d4fa0; outline-offset: -3px; }
code { font: 12px "DejaVu Sans Mono", monospace; }
#matrix td.fault code { word-break: break-all; }
#matrix td:first-child, #escapes td:first-child { white-space: nowrap; }
.m-as_expected { background: #d8f0d8; color: #135c13; font-weight: 700; }
.m-not_as_expected { background: #ffd9d4; color: #8a1308; font-weight: 700; }
.m-observed_only { color: #666; }
.m-not_run { background: #ffe8b0; color: #6b4700; font-weight: 700; }
#matrix tr.hidden { display: none; }
#filter { margin: 4px 0 8px; color: #333; }
#filter button { font: inherit; padding: 1px 8px; }
section.run { margin: 14px 0 22px; padding: 8px 10px; border-left: 4px solid #ccc; background: #fbfbf8; }
section.run.standing-not_as_expected { border-left-color: #d0200e; }
section.run.standing-not_run { border-left-color: #e0a000; }
section.run:target { background: #fff7d6; }
section.run h3 { font-size: 15px; margin: 0 0 4px; }
section.run .screens { display: flex; flex-wrap: wrap; gap: 14px; margin-top: 6px; }
section.run pre.screen { font-size: 11px; }
.legend { color: #555; font-size: 12px; margin-top: 6px; }
.legend i { display: inline-block; width: 14px; height: 10px; margin: 0 4px 0 10px; vertical-align: middle; border: 1px solid #aaa; }
ul.differences { margin: 4px 0; }
)";

// Clicking a cell of the coverage table shows only the runs it counts.
constexpr std::string_view FILTER_JS = R"js(
(function () {
  'use strict';
  const rows = Array.from(document.querySelectorAll('#matrix tr[data-class]'));
  const note = document.getElementById('filter-note');
  const all = document.getElementById('filter-all');
  let selected = null;
  function show(cell) {
    if (selected) selected.classList.remove('selected');
    selected = cell;
    let shown = 0;
    for (const r of rows) {
      const on = !cell || (r.dataset.class === cell.dataset.class && r.dataset.outcome === cell.dataset.outcome);
      r.classList.toggle('hidden', !on);
      if (on) shown++;
    }
    if (cell) {
      cell.classList.add('selected');
      note.textContent = shown + ' runs of class \u201c' + cell.dataset.class + '\u201d: ' + cell.dataset.outcome;
      all.hidden = false;
      document.getElementById('matrix').scrollIntoView();
    } else {
      note.textContent = 'every run';
      all.hidden = true;
    }
  }
  for (const cell of document.querySelectorAll('#coverage td.cell[data-outcome]'))
    cell.addEventListener('click', () => show(cell === selected ? null : cell));
  all.addEventListener('click', () => show(null));
  show(null);
})();
)js";


// What the coverage table counts a run under, as the filter matches it:
// "caught by LABEL", "hangs", "escaped", "passes", "bench error".
std::string outcome_key(const campaign_result& r) {
    // The script compares these texts with a cell's data-outcome character by character, so they
    // must equal the ones coverage_table hands to count_cell. A changed word on one side would
    // make a click show no runs.
    const std::optional<outcome_kind> kind = observed_kind(r.observed);
    if (!kind)
        return "bench error";
    switch (*kind) {
    case outcome_kind::caught:
        // Only the first failed row names the run, so a run with rows 5 and 6 failed counts once,
        // under row 5's check.
        return "caught by " + std::string(BOARD_ROWS[static_cast<std::size_t>(first_row(r.observed.rows, verdict::failed))].label);
    case outcome_kind::hangs:
        return "hangs";
    case outcome_kind::passes:
    case outcome_kind::escapes:
        // The board cannot tell a harmless run from an escape, so the expectation decides. A run
        // with every row passed is "passes" only if that was expected; with another expectation,
        // or none at all, it is "escaped".
        return r.item.expect && r.item.expect->kind == outcome_kind::passes ? "passes" : "escaped";
    }
    return "bench error";
}

// Gives markup ready for the page, not to be escaped again. A class with nothing to measure
// against shows a dash, which also avoids dividing by zero.
std::string percent(std::size_t part, std::size_t whole) {
    if (whole == 0)
        return "&ndash;";
    // Adding half the divisor rounds to the nearest whole percent in integers: 2 of 3 gives (200 +
    // 1) / 3 = 67, and 1 of 8 gives (100 + 4) / 8 = 13.
    return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

// of is what count is measured against, for the shade and the tooltip. kind becomes the cell's CSS
// class, while outcome is the text the filter matches.
std::string count_cell(const std::string& fault_class, const std::string& outcome, std::size_t count, std::size_t of,
                       const char* kind) {
    // An empty cell carries no data-outcome, and the script attaches clicks only to cells that
    // have one, so a zero cannot be selected.
    if (count == 0)
        return "<td class=\"cell empty\">&middot;</td>";
    std::string style;
    // Wrapped in a string_view to compare the characters; == on two char pointers would compare
    // addresses.
    if (std::string_view(kind) == "caught") {
        // The deeper the green, the larger the class's share this check caught.
        const double share = of == 0 ? 1.0 : static_cast<double>(count) / static_cast<double>(of);
        // Lightness falls from 88% towards 48% as the share grows: half the class gives 88 - 20 =
        // 68, one in eight gives 88 - 5 = 83. The text stays readable as the darkest shade is
        // still a middle green.
        const int light = 88 - static_cast<int>(share * 40);
        style = " style=\"background:hsl(130,50%," + std::to_string(light) + "%)\"";
    }
    // Both attributes are escaped here and in run_table. The browser undoes that when it reads
    // them, so the script compares the plain texts even where a name holds a quote or an
    // ampersand.
    return "<td class=\"cell " + std::string(kind) + "\" data-class=\"" + html_escape(fault_class) + "\" data-outcome=\"" +
           html_escape(outcome) + "\"" + style + " title=\"" + std::to_string(count) + " of " + std::to_string(of) + " runs: " +
           html_escape(outcome) + "\">" + std::to_string(count) + "</td>";
}

void coverage_table(std::ostream& page, const campaign_runs& results) {
    // The table is built in one string before it is written. Its size grows with the number of
    // fault classes, not with the number of runs.
    std::string out = "<table id=\"coverage\">\n<tr><th>fault class</th><th>runs</th>";
    for (const board_row_spec& row : BOARD_ROWS)
        out += "<th class=\"check\" title=\"row " + std::to_string(row.row) + "\">" + html_escape(row.label) + "</th>";
    // These heads follow the checks in the same order as the cells added below; a column added
    // here needs its cell in each class's row.
    out += "<th class=\"check\">hangs</th><th class=\"check\">escaped</th><th class=\"check\">passes</th>"
           "<th class=\"check\">bench error</th><th>caught</th><th>not as expected</th></tr>\n";
    for (const class_coverage& c : coverage_by_class(results)) {
        out += "<tr><th>" + html_escape(c.fault_class) + "</th><td class=\"n\">" + std::to_string(c.faults) + "</td>";
        // The runs in which the kit had a fault to catch: of 10 runs with 1 expected to pass and 2
        // bench errors, 7 are left. The numbers are unsigned, so passed and bench_errors together
        // must not exceed faults.
        const std::size_t faulty = c.faults - c.passed - c.bench_errors;
        for (const board_row_spec& row : BOARD_ROWS) {
            // caught_by is searched by label, and a check without an entry for this class keeps 0
            // and gets the empty cell, so each row has a cell under every check.
            std::size_t count = 0;
            for (const auto& [label, n] : c.caught_by)
                if (label == row.label)
                    count = n;
            out += count_cell(c.fault_class, "caught by " + std::string(row.label), count, faulty, "caught");
        }
        // Hangs and escapes are shares of the faulty runs. Passes and bench errors are measured
        // against all runs of the class, since faulty leaves both out.
        out += count_cell(c.fault_class, "hangs", c.hangs, faulty, "hang");
        out += count_cell(c.fault_class, "escaped", c.escaped, faulty, "escape");
        out += count_cell(c.fault_class, "passes", c.passed, c.faults, "pass");
        out += count_cell(c.fault_class, "bench error", c.bench_errors, c.faults, "error");
        out += "<td class=\"n\">" + std::to_string(c.caught) + " (" + percent(c.caught, faulty) + ")</td>";
        out += "<td class=\"n" + std::string(c.mismatches > 0 ? " mismatch" : "") + "\">" + std::to_string(c.mismatches) + "</td></tr>\n";
    }
    // The legend repeats the colours of the hang, escape and error cells in PAGE_CSS; a change
    // there has to be made here as well.
    out += "</table>\n<p class=\"legend\">A number is how many runs of the class came out so: for a check, the runs whose "
           "first failed row it was (the greener, the larger its share of the class's faults)."
           "<i style=\"background:#ffe08a\"></i>hangs: the run waits for ever in a row"
           "<i style=\"background:#ffb870\"></i>escaped: a fault, and every row passed"
           "<i style=\"background:#d9a0ff\"></i>the bench could not run it. A click on a number lists those runs.</p>\n";
    page << out;
}

// The kit beside the textbook March tests, per memory fault model, as the
// text matrix has it (textbook_comparison); nothing when no memory fault ran.
void textbook_table(std::ostream& out, const campaign_runs& results) {
    const std::vector<textbook_coverage> models = textbook_comparison(results);
    // The heading is written further down, inside this function and not by write_matrix_html, so
    // that a campaign without memory faults leaves no heading over nothing.
    if (models.empty())
        return;
    const auto share = [](std::size_t part, std::size_t whole) {
        return "<td class=\"n\">" + std::to_string(part) + " (" + percent(part, whole) + ")</td>";
    };
    out << "<h2>Memory faults beside the textbook March tests</h2>\n<p>The kit beside March C- and MATS+ replayed on the same "
           "reference memory and addresses (solid 0x00/0xFF backgrounds; the 6801 tests cover the one cell the kit tests): the "
           "runs of each fault model that each of them catches.</p>\n<table id=\"textbook\">\n<tr><th>fault model</th><th>runs</th>"
           "<th>kit</th><th>March C-</th><th>MATS+</th></tr>\n";
    // The three shares have the same divisor, the model's runs, so they can be compared along the
    // row.
    for (const textbook_coverage& t : models)
        out << "<tr data-model=\"" + html_escape(t.model) + "\"><th>" + html_escape(t.model) + "</th><td class=\"n\">" +
                   std::to_string(t.runs) + "</td>" + share(t.kit, t.runs) + share(t.march_c_minus, t.runs) +
                   share(t.mats_plus, t.runs) + "</tr>\n";
    out << "</table>\n";
}

void run_table(std::ostream& out, const campaign_runs& results) {
    // The button starts hidden and the note says every run, so the page reads correctly even where
    // scripts are off. The script finds both by these ids.
    out << "<p id=\"filter\">Showing <span id=\"filter-note\">every run</span> "
           "<button id=\"filter-all\" hidden>show every run</button></p>\n";
    out << "<table id=\"matrix\">\n<tr><th>scenario</th><th>class</th><th>fault</th><th>expected</th><th>observed</th>"
           "<th>match</th><th>screens</th></tr>\n";
    // i is the run's place among all the results, and i + 1 its number in run-N. The other loops
    // over the runs count in the same way, which is what makes their links meet.
    std::size_t i = 0;
    for (auto at = results.begin(); at != results.end(); ++at, ++i) {
        const campaign_result& r = *at;
        const run_standing s = standing_of(r);
        // The filter picks its rows by data-class and shows those whose two attributes equal the
        // clicked cell's. The header row has neither and so stays visible.
        out << "<tr data-class=\"" + html_escape(r.item.fault_class) + "\" data-outcome=\"" + html_escape(outcome_key(r)) + "\">";
        out << "<td>" + html_escape(r.item.name) + "</td><td>" + html_escape(r.item.fault_class) + "</td><td class=\"fault\"><code>" +
               html_escape(r.item.fault) + "</code></td><td>" + html_escape(expected_summary(r.item)) + "</td><td>" +
               html_escape(observed_summary(r.observed)) + "</td><td class=\"m-" + standing_label_of(s).name + "\">" + standing_label_of(s).on_page +
               "</td><td><a href=\"#run-" + std::to_string(i + 1) + "\">screens</a></td></tr>\n";
    }
    out << "</table>\n";
}

// A run the escapes table lists: expected to escape, or escaped.
bool listed_escape(const campaign_result& r) {
    // An expected escape is listed even when the run was caught or hung, so that the table shows
    // the expectation beside what really came. The other way in is a run that escaped without
    // being expected to.
    const bool expected_to_escape = r.item.expect && r.item.expect->kind == outcome_kind::escapes;
    return expected_to_escape || outcome_key(r) == "escaped";
}

// Two passes: whether there is a table at all, then its rows.
void escapes_table(std::ostream& out, const campaign_runs& results) {
    bool any = false;
    // Stops at the first run that belongs in the table, so this pass is short unless escapes are
    // rare or come late.
    for (auto at = results.begin(); at != results.end() && !any; ++at)
        any = listed_escape(*at);
    if (!any) {
        // The paragraph takes over the table's id, so the page has an element named escapes in
        // either case.
        out << "<p id=\"escapes\">No fault escaped.</p>\n";
        return;
    }
    out << "<table id=\"escapes\">\n<tr><th>scenario</th><th>fault</th><th>expected</th><th>observed</th><th>why the kit cannot see "
           "it</th></tr>\n";
    // Counts the runs that are skipped too: the loop's ++i also happens on continue. Counting only
    // the listed ones would make the links lead to other runs' sections.
    std::size_t i = 0;
    for (auto at = results.begin(); at != results.end(); ++at, ++i) {
        const campaign_result& r = *at;
        if (!listed_escape(r))
            continue;
        // Three cases: the expectation's own reason, an expectation without one, and no
        // expectation at all. The last two each get a sentence of their own, so the column is not
        // left blank.
        std::string reason = r.item.expect ? r.item.expect->reason : std::string();
        if (reason.empty())
            reason = r.item.expect ? "(the catalog gives no reason)" : "observed only: no expectation to explain it";
        out << "<tr><td><a href=\"#run-" + std::to_string(i + 1) + "\">" + html_escape(r.item.name) + "</a></td><td><code>" +
                   html_escape(r.item.fault) + "</code></td><td>" + html_escape(expected_summary(r.item)) + "</td><td>" +
                   html_escape(observed_summary(r.observed)) + "</td><td>" + html_escape(reason) + "</td></tr>\n";
    }
    out << "</table>\n";
}

// listed: how many runs the list holds (not as expected, or not run).
void mismatches(std::ostream& page, const campaign_runs& results, std::size_t listed) {
    // The caller already has this number from count_standings, which saves a pass just to choose
    // between the sentence and the list. It must count the same two standings the loop below lets
    // through, or an empty list could appear.
    if (listed == 0) {
        page << "<p id=\"mismatches\">Every run came out as expected.</p>\n";
        return;
    }
    page << "<ul id=\"mismatches\">\n";
    std::size_t i = 0;
    for (auto at = results.begin(); at != results.end(); ++at, ++i) {
        const campaign_result& r = *at;
        const run_standing s = standing_of(r);
        if (s != run_standing::not_as_expected && s != run_standing::not_run)
            continue;
        // Each run's entry is put together and written before the next is read, so a campaign with
        // many mismatches does not gather them in memory.
        std::string out = "<li><a href=\"#run-" + std::to_string(i + 1) + "\">" + html_escape(r.item.name) + "</a> (<code>" +
                          html_escape(r.item.fault) + "</code>)<ul class=\"differences\">";
        for (const std::string& d : r.differences)
            out += "<li>" + html_escape(d) + "</li>";
        page << out << "</ul></li>\n";
    }
    page << "</ul>\n";
}

screen_picture picture_of_lines(const std::vector<std::string>& rows, const std::vector<std::string>& reverse) {
    screen_picture p{rows, reverse};
    // Both lists are brought to SCREEN_ROWS entries: missing lines become empty strings and
    // surplus ones are cut. The picture so has the full height, and each row has its entry in
    // reverse.
    p.rows.resize(static_cast<std::size_t>(SCREEN_ROWS));
    p.reverse.resize(static_cast<std::size_t>(SCREEN_ROWS));
    return p;
}

void run_sections(std::ostream& page, const campaign_runs& results) {
    std::size_t i = 0;
    for (auto at = results.begin(); at != results.end(); ++at, ++i) {
        const campaign_result& r = *at;
        const observed_outcome& o = r.observed;
        const std::string n = std::to_string(i + 1);
        // This id is where the links of the run, escapes and mismatches tables lead, and the
        // :target rule in PAGE_CSS lights the section up on arrival.
        std::string out = "<section class=\"run standing-" + std::string(standing_label_of(standing_of(r)).name) + "\" id=\"run-" + n + "\">\n<h3>" +
               html_escape(r.item.name) + "</h3>\n<p><code>" + html_escape(r.item.fault) + "</code> &middot; expected " +
               html_escape(expected_summary(r.item)) + " &middot; observed " + html_escape(observed_summary(o));
        // Duration and end are told only of a run that was made; for the others the error below
        // takes their place.
        if (o.ran)
            out += " &middot; " + html_escape(format_duration(o.duration)) + " of virtual time &middot; ended: " + run_end_name(o.end);
        out += " &middot; <a href=\"#matrix\">back to the table</a></p>\n";
        // This branch closes the section itself, because continue skips the closing tags at the
        // end of the loop.
        if (!o.ran) {
            page << out << "<p>The bench could not run it: " + html_escape(o.error) + "</p>\n</section>\n";
            continue;
        }
        // The slave's first failed row, marked on its screen.
        const int failed = first_row(o.rows, verdict::failed);
        // first_row gives an index in BOARD_ROWS, but the screen is marked by row number, hence
        // the lookup. 0 stands for no failed row, which cannot be mistaken for a row since they
        // count from 1.
        const int marked = failed >= 0 ? BOARD_ROWS[static_cast<std::size_t>(failed)].row : 0;
        out += "<div class=\"screens\">\n";
        // A station without a stored screen gets no terminal at all, and then the page has no
        // element with its screen id.
        if (!o.slave_screen.empty())
            out += html_terminal("screen-slave-" + n, "slave", picture_of_lines(o.slave_screen, o.slave_reverse), marked);
        if (!o.master_screen.empty())
            out += html_terminal("screen-master-" + n, "master", picture_of_lines(o.master_screen, o.master_reverse));
        page << out << "</div>\n</section>\n";
    }
}

} // namespace

void write_matrix_html(std::ostream& page, const campaign_runs& results, std::string_view description) {
    // The summary stands at the top but depends on every run, so the counts and the exit status
    // are worked out in passes of their own before anything is written.
    const standing_counts counts = count_standings(results);
    const std::size_t as_expected = counts.as_expected;
    const std::size_t not_as_expected = counts.not_as_expected;
    const std::size_t observed_only = counts.observed_only;
    const std::size_t not_run = counts.not_run;
    // Used for both the summary's colour class and its text, and computed by the same function as
    // the campaign's exit status, so that they agree.
    const int status = campaign_exit_status(results);
    page << html_page_start("testbench campaign: " + std::to_string(results.size()) + " scenarios", PAGE_CSS);
    // description comes from the caller as plain text and is escaped here; the caller must not
    // escape it beforehand.
    page << "<header><h1>Coverage campaign</h1>\n<p>" + html_escape(description) + "</p>\n<p class=\"summary s" +
                std::to_string(status) + "\" id=\"summary\">" + std::to_string(results.size()) + " scenarios: " +
                std::to_string(as_expected) + " as expected, " + std::to_string(not_as_expected) + " not as expected, " +
                std::to_string(not_run) + " not run" +
                (observed_only > 0 ? ", " + std::to_string(observed_only) + " observed only" : "") + " &middot; exit status " +
                std::to_string(status) + "</p></header>\n";
    page << "<h2>Coverage per fault class and check</h2>\n";
    coverage_table(page, results);
    textbook_table(page, results);
    page << "<h2>Every run</h2>\n";
    run_table(page, results);
    page << "<h2>Escapes, and why</h2>\n";
    escapes_table(page, results);
    page << "<h2>Not as expected</h2>\n";
    // The sum matches the two standings that mismatches lists. Runs that were only observed are
    // left out of both.
    mismatches(page, results, not_as_expected + not_run);
    page << "<h2>Final screens of each run</h2>\n";
    run_sections(page, results);
    // The script has to come last: it looks up the table's rows, the note and the button as soon
    // as it runs, and would find none of them further up the page.
    page << html_script(FILTER_JS) << html_page_end();
}

std::string matrix_html(const campaign_runs& results, std::string_view description) {
    // Holds the whole page in memory, every run's screens included, so its cost grows with the
    // campaign; write_matrix_html on a file stream avoids that.
    std::ostringstream page;
    write_matrix_html(page, results, description);
    return page.str();
}
