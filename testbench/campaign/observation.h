#pragma once
// What a run showed, in the terms of the catalog's expectations: the board's
// verdicts and cells, the message line, the master's row 20, both screens (with
// their reverse video, for the campaign's picture), how the run ended. The
// worker that made the run reads it off its run_record and sends it to the
// campaign over its socket in the record's binary form (result_binary.h);
// its fields are listed in result_fields.h.
#include <array>
#include <string>
#include <vector>

#include "testbench/campaign/expectation.h"
#include "testbench/reports/run_record.h"

struct observed_outcome {
    bool ran = false;       // false: the bench could not run the scenario at all (error says why)
    run_end end = run_end::slave_halted;
    std::array<verdict, BOARD_ROW_COUNT> rows{};
    std::array<std::string, BOARD_ROW_COUNT> cells{};
    std::string message;    // row 21, trailing blanks cut
    std::string master_row20;
    std::vector<std::string> slave_screen;  // 24 rows, trailing blanks cut
    std::vector<std::string> master_screen; // empty when the run had no master
    // Each screen's reverse video: per row '#' for a reversed cell, trailing blanks cut.
    std::vector<std::string> slave_reverse;
    std::vector<std::string> master_reverse;
    std::string error;      // the bench's own error, "" when none
    sim::vtime duration = 0;     // virtual time of the run
};

// Reads a finished run.
observed_outcome observe(const run_record& record);

// The observation with every text in UTF-8, any byte sequence that is not
// replaced by U+FFFD as the reports' JSON writer replaces it: what a worker
// hands on, so that the matrix, the JSON and the judging all see one text.
observed_outcome utf8_observation(observed_outcome o);
