// Writing a campaign's reports: the text to a stream, each document to its file.
#include "testbench/campaign/campaign_reports.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "testbench/campaign/universe_report.h"
#include "testbench/reports/reports.h"

namespace {

// A document written to its file as it is made, through a buffer of its own.
std::string write_document(const std::string& path, const std::function<void(std::ostream&)>& write) {
    std::vector<char> buffer(1 << 20);
    std::ofstream file;
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return "cannot write " + path + ": " + std::strerror(errno);
    write(file);
    file.close();
    if (file.fail())
        return "cannot write " + path + " completely";
    return "";
}

std::string campaign_line(const matrix_notes& notes) {
    if (notes.campaign.random == 0 && notes.campaign.universe.empty())
        return "";
    return wrap_text(campaign_description(notes), MATRIX_TEXT_WIDTH) + "\n";
}

} // namespace

std::string campaign_description(const matrix_notes& notes) {
    if (!notes.campaign.universe.empty())
        return universe_description(notes.campaign);
    if (notes.campaign.random > 0)
        return "Random campaign: " + std::to_string(notes.campaign.random) + " faults from seed " + std::to_string(notes.campaign.seed) +
               "; buffer and 6801 faults have computed expectations, network and link faults are observed only.";
    return "The fault catalog" + std::string(notes.campaign.only.empty() ? "" : " (the scenarios picked with --only)") +
           ": testbench faults lists every scenario, its fault and what the kit must show.";
}

std::string can_write_reports(const report_files& files) {
    for (const std::string& path : {files.json, files.junit, files.html}) {
        if (path.empty())
            continue;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(f);
    }
    return "";
}

std::string write_campaign_reports(std::FILE* out, const campaign_runs& runs, const matrix_notes& notes,
                                   const report_files& files) {
    put_text(out, campaign_line(notes));
    if (notes.shard > 0)
        put_text(out, wrap_text("Shard " + std::to_string(notes.shard) + " of " + std::to_string(notes.shards) + ": " +
                                    std::to_string(notes.stopped.empty() ? runs.size() : notes.planned) + " of the campaign's " +
                                    std::to_string(notes.whole) + " runs, every " + std::to_string(notes.shards) + " from run " +
                                    std::to_string(notes.shard) + " on (testbench campaign merge puts the shards together).",
                                MATRIX_TEXT_WIDTH) +
                          "\n");
    print_matrix(out, runs, notes);
    if (!notes.stopped.empty())
        put_text(out, "\n" + wrap_text("The campaign was " + notes.stopped + " with " + std::to_string(runs.size()) + " of its " +
                                           std::to_string(notes.planned) +
                                           " runs finished; the runs it did not finish are not in the matrix.",
                                       MATRIX_TEXT_WIDTH));
    std::fflush(out);

    if (!files.json.empty()) {
        std::string e = write_document(files.json, [&](std::ostream& o) { write_matrix_json(o, runs, notes); });
        if (!e.empty())
            return e;
    }
    if (!files.junit.empty()) {
        std::string e = write_document(files.junit, [&](std::ostream& o) { write_matrix_junit(o, runs, notes); });
        if (!e.empty())
            return e;
    }
    if (!files.html.empty()) {
        std::string e = write_document(files.html, [&](std::ostream& o) { write_matrix_html(o, runs, campaign_description(notes), notes); });
        if (!e.empty())
            return e;
    }
    return "";
}
