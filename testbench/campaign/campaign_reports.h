#pragma once
// What a campaign leaves: the coverage matrix on standard output, and the
// JSON, JUnit and HTML reports it was asked for. A campaign just made and shards
// merged (`testbench campaign merge`) write them the same way, from their
// runs and their notes.
//
// The standard output: for random faults, the line that says which; for a
// shard, the line that says which slice of its campaign it is; the matrix;
// and for a campaign stopped before its end, the line that says so.
#include <cstdio>
#include <string>

#include "testbench/campaign/matrix.h"

struct report_files {
    std::string json;  // "" for none
    std::string junit; // "" for none
    std::string html;  // "" for none
};

// What campaign the reports are of, in a sentence (the picture's description;
// for random faults also the first line of the standard output).
std::string campaign_description(const matrix_notes& notes);

// Makes each file asked for (empty), before any run is spent on a campaign
// whose reports could not be written; "" when all could be, else why not.
std::string can_write_reports(const report_files& files);

// Writes every report; "" when all were written, else the first that was not and why.
std::string write_campaign_reports(std::FILE* out, const campaign_runs& runs, const matrix_notes& notes,
                                   const report_files& files);
