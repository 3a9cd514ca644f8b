#pragma once
// An expected outcome in short form, as the fault catalog's table writes it:
// the kind, the row whose check ends the run, whether the interrupt check
// failed on the way, and the few texts that must read so. spelled_out()
// gives the whole expected_outcome, row by row:
//
//   passes(), escapes()     every row passed
//   caught_at(row, msg)     the rows before passed, row failed, the rows after not done
//   hangs_in(row, msg)      the same with row still testing when the run is stopped
//   interrupt_fails()       every row passed but the interrupt check, which lets the run go on
//   .with_interrupt_failed()  and the interrupt check failed on the way to row
//   .with_master(text)      the master's row 20 reads text
//   .with_cell(row, text)   row's status cell reads text
//   .with_line(station, row, text)  that station's screen row reads text
#include <optional>
#include <string>
#include <vector>

#include "testbench/campaign/expectation.h"

struct outcome_form {
    outcome_kind kind = outcome_kind::passes;
    int stop_row = 0;              // caught, hangs: the row whose check ends the run; 0: the checks run to the end
    bool interrupt_failed = false; // the interrupt check failed, and the run went on
    std::string message;           // row 21
    std::optional<std::string> master_row20;
    std::vector<cell_expectation> cells;
    std::vector<line_expectation> lines;

    outcome_form with_interrupt_failed() const;
    outcome_form with_master(std::string row20) const;
    outcome_form with_cell(int row, std::string text) const;
    outcome_form with_line(std::string station, int row, std::string text) const;
};

outcome_form passes();
outcome_form escapes();
outcome_form caught_at(int row, std::string message = {});
outcome_form hangs_in(int row, std::string message);
outcome_form interrupt_fails();

// The outcome in full, with the reason it must come out so.
expected_outcome spelled_out(const outcome_form& form, std::string reason);
