#pragma once
// What a run showed, in the terms of the catalog's expectations: the board's
// verdicts and cells, the message line, the master's row 20, both screens (with
// their reverse video, for the campaign's picture), how the run ended. The
// worker that made the run reads it off its run_record and sends it to the
// campaign as JSON text over its socket.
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
    double wall_seconds = 0; // host time the run took (for the benchmark only)
};

// Reads a finished run.
observed_outcome observe(const run_record& record);

// A verdict and a run's end from their report texts (verdict_text,
// run_end_name); false for any other text.
bool verdict_from_text(const std::string& s, verdict& v);
bool run_end_from_text(const std::string& s, run_end& e);

// As JSON text and back, for the socket from a run's worker. Host time does
// not travel: the campaign measures it.
std::string observed_to_json(const observed_outcome& o);
bool observed_from_json(const std::string& text, observed_outcome& o);
