/*
 * Builds expected outcomes in two stages. The free functions give a base form, and each with_
 * method returns a changed copy, so calls can be chained and the form they start from stays as it
 * was. spelled_out then turns the finished form into one verdict per board row and carries the
 * texts over.
 */
#include "testbench/campaign/outcome_form.h"

outcome_form outcome_form::with_interrupt_failed() const {
    outcome_form f = *this;
    f.interrupt_failed = true;
    return f;
}

outcome_form outcome_form::with_master(std::string row20) const {
    outcome_form f = *this;
    f.master_row20 = std::move(row20);
    return f;
}

outcome_form outcome_form::with_cell(int row, std::string text) const {
    outcome_form f = *this;
    f.cells.push_back({row, std::move(text)});
    return f;
}

outcome_form outcome_form::with_line(std::string station, int row, std::string text) const {
    outcome_form f = *this;
    f.lines.push_back({std::move(station), row, std::move(text)});
    return f;
}

outcome_form passes() { return {}; }

outcome_form escapes() {
    outcome_form f;
    f.kind = outcome_kind::escapes;
    return f;
}

outcome_form caught_at(int row, std::string message) {
    outcome_form f;
    f.kind = outcome_kind::caught;
    f.stop_row = row;
    f.message = std::move(message);
    return f;
}

outcome_form hangs_in(int row, std::string message) {
    // Takes row and message from caught_at; the changed kind alone makes spelled_out mark the row
    // as testing.
    outcome_form f = caught_at(row, std::move(message));
    f.kind = outcome_kind::hangs;
    return f;
}

outcome_form interrupt_fails() {
    outcome_form f;
    f.kind = outcome_kind::caught;
    f.interrupt_failed = true;
    return f;
}

expected_outcome spelled_out(const outcome_form& form, std::string reason) {
    expected_outcome e;
    e.kind = form.kind;
    e.rows.fill(verdict::passed);
    // Starting from all passed, the rows from the stop on become not_done and then the stop row
    // gets its own verdict, in that order. A stop at index 3 leaves 0 to 2 passed, 3 failed or
    // testing, and 4 onwards not done.
    if (form.stop_row != 0) {
        const auto at = static_cast<std::size_t>(board_index(form.stop_row));
        for (std::size_t i = at; i < BOARD_ROW_COUNT; ++i)
            e.rows[i] = verdict::not_done;
        e.rows[at] = form.kind == outcome_kind::hangs ? verdict::testing : verdict::failed;
    }
    if (form.interrupt_failed)
        e.rows[static_cast<std::size_t>(board_index(ROW_INTERRUPT))] = verdict::failed;
    e.message = form.message;
    e.master_row20_matters = form.master_row20.has_value();
    e.master_row20 = form.master_row20.value_or("");
    e.cells = form.cells;
    e.lines = form.lines;
    e.reason = std::move(reason);
    return e;
}
