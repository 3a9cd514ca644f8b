/*
 * Writes a check's verdict into the status cell of its board row.
 */
#include "console/board.h"
#include "slave/slave.h"
#include "slave/texts.h"

void mark_passed(std::int16_t row) { show_status(row, STATUS_PASSED); }

void mark_failed(std::int16_t row) { show_status(row, STATUS_FAILED); }
