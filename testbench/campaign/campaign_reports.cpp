// Writing a campaign's reports: the text to a stream, each document through its report file.
#include "testbench/campaign/campaign_reports.h"

#include "testbench/reports/reports.h"

namespace {

// Turns a campaign's finished runs and its notes into the text on standard output and the JSON,
// JUnit and HTML documents. The three report files are members: prepare() hands them to
// prepare_reports before the runs and write() commits the same three after them, so one set has to
// live across the whole campaign. write() prints the text first, then commits the documents, each
// rendered by its own lambda from the same runs and notes. For random faults the text opens with
// the sentence that the HTML report also gets.
std::string campaign_line(const matrix_notes& notes) {
    if (notes.campaign.random == 0)
        return "";
    return wrap_text(campaign_description(notes), MATRIX_TEXT_WIDTH) + "\n";
}

void print_text(std::FILE* out, const campaign_runs& runs, const matrix_notes& notes) {
    put_text(out, campaign_line(notes));
    // A stopped shard gives its planned size here, since runs then holds just the finished ones;
    // the closing line tells that smaller number. Shard 2 of 4 reads "every 4 from run 2 on".
    if (notes.shard > 0)
        put_text(out, wrap_text("Shard " + std::to_string(notes.shard) + " of " + std::to_string(notes.shards) + ": " +
                                    std::to_string(notes.stopped.empty() ? runs.size() : notes.planned) + " of the campaign's " +
                                    std::to_string(notes.whole) + " runs, every " + std::to_string(notes.shards) + " from run " +
                                    std::to_string(notes.shard) + " on (testbench campaign merge puts the shards together).",
                                MATRIX_TEXT_WIDTH) +
                          "\n");
    print_matrix(out, runs);
    if (!notes.stopped.empty())
        put_text(out, "\n" + wrap_text("The campaign was " + notes.stopped + " with " + std::to_string(runs.size()) + " of its " +
                                           std::to_string(notes.planned) +
                                           " runs finished; the runs it did not finish are not in the matrix.",
                                       MATRIX_TEXT_WIDTH));
    std::fflush(out);
    std::clearerr(out); // a reader gone: the printing ends here, the reports are still written
}

} // namespace

std::string campaign_description(const matrix_notes& notes) {
    if (notes.campaign.random > 0)
        return "Random campaign: " + std::to_string(notes.campaign.random) + " faults from seed " + std::to_string(notes.campaign.seed) +
               "; buffer and 6801 faults have computed expectations, network and link faults are observed only.";
    return "The fault catalog" + std::string(notes.campaign.only.empty() ? "" : " (the scenarios picked with --only)") +
           ": testbench faults lists every scenario, its fault and what the kit must show.";
}

campaign_report_set::campaign_report_set(const report_files& files)
    : json_("--json", files.json), junit_("--junit", files.junit), html_("--html", files.html) {}

std::string campaign_report_set::prepare(const std::vector<std::string>& inputs) {
    return prepare_reports({&json_, &junit_, &html_}, inputs);
}

std::string campaign_report_set::write(std::FILE* out, const campaign_runs& runs, const matrix_notes& notes) {
    // One document on standard output is enough to drop the text: JSON or XML with a matrix in
    // front of it would not parse.
    if (!json_.to_stdout() && !junit_.to_stdout() && !html_.to_stdout())
        print_text(out, runs, notes);
    // The lambdas capture runs and notes by reference, so they have to be run before this call
    // returns.
    return commit_reports({
        {&json_, stream_report([&](std::ostream& o) { write_matrix_json(o, runs, notes); })},
        {&junit_, stream_report([&](std::ostream& o) { write_matrix_junit(o, runs, notes); })},
        {&html_, stream_report([&](std::ostream& o) { write_matrix_html(o, runs, campaign_description(notes)); })},
    });
}
