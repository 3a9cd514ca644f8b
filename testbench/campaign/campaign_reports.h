#pragma once
// What a campaign leaves: the coverage matrix on standard output, and the
// JSON, JUnit and HTML reports it was asked for. A campaign just made and shards
// merged (`testbench campaign merge`) write them the same way, from their
// runs and their notes, through the one report writer (report_file.h):
// each file checked before any run, written whole or not at all, "-" for
// standard output.
//
// The standard output: for random faults, the line that says which; for a
// shard, the line that says which slice of its campaign it is; the matrix;
// and for a campaign stopped before its end, the line that says so. With a
// report on standard output, that report is all it holds. A reader gone
// from standard output ends the printing, not the campaign: the files are
// still written.
#include <cstdio>
#include <string>
#include <vector>

#include "testbench/campaign/matrix.h"
#include "testbench/reports/report_file.h"

struct report_files {
    std::string json;  // "" for none; "-" standard output
    std::string junit; // "" for none; "-" standard output
    std::string html;  // "" for none; "-" standard output
};

// What campaign the reports are of, in a sentence (the picture's description;
// for random faults also the first line of the standard output).
std::string campaign_description(const matrix_notes& notes);

// The reports of one campaign or merge, from before its first run to after its last.
class campaign_report_set {
public:
    explicit campaign_report_set(const report_files& files);

    // Checks every report asked for, before any run is spent on a campaign
    // whose reports could not be written: none over another, none over one
    // of inputs (the files the command reads), each folder taking a new
    // file. "" when all could be written, else why not.
    std::string prepare(const std::vector<std::string>& inputs = {});

    // Writes the standard output and every report; "" when all were
    // written, else a line for each that was not and why.
    std::string write(std::FILE* out, const campaign_runs& runs, const matrix_notes& notes);

private:
    report_file json_, junit_, html_;
};
