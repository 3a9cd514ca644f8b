/*
 * Puts outcomes into words and finds rows in the board's table. Row numbers and indices into
 * BOARD_ROWS are different things: board_index turns the first into the second, while first_row
 * gives an index directly. Both give -1 when nothing matches, so callers must check before
 * indexing.
 */
#include "testbench/campaign/expectation.h"

const char* outcome_kind_text(outcome_kind k) {
    switch (k) {
    case outcome_kind::passes:
        return "passes";
    case outcome_kind::caught:
        return "caught";
    case outcome_kind::hangs:
        return "hangs";
    case outcome_kind::escapes:
        return "escapes";
    }
    return "passes";
}

int board_index(int row) {
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        if (BOARD_ROWS[i].row == row)
            return static_cast<int>(i);
    return -1;
}

int first_row(const std::array<verdict, BOARD_ROW_COUNT>& rows, verdict v) {
    for (std::size_t i = 0; i < BOARD_ROW_COUNT; ++i)
        if (rows[i] == v)
            return static_cast<int>(i);
    return -1;
}

std::string expected_summary(const expected_outcome& e) {
    switch (e.kind) {
    case outcome_kind::passes:
        return "passes";
    case outcome_kind::escapes:
        return "escapes";
    case outcome_kind::caught:
    case outcome_kind::hangs: {
        const bool caught = e.kind == outcome_kind::caught;
        const int i = first_row(e.rows, caught ? verdict::failed : verdict::testing);
        // Without a row bearing the matching verdict there is no label to name, so the bare word
        // stands alone.
        if (i < 0)
            return caught ? "caught" : "hangs";
        return (caught ? "caught by " : "hangs in ") + std::string(BOARD_ROWS[static_cast<std::size_t>(i)].label);
    }
    }
    return "passes";
}
