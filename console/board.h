#pragma once
// The slave's status board: banner, ten labelled rows with a status cell at
// column 27, and the message line on row 21.
#include <cstdint>

inline constexpr std::int16_t STATUS_COLUMN = 27;
inline constexpr std::int16_t MESSAGE_ROW = 21;

void draw_board();
void show_status(std::int16_t row, const char* text);    // writes at column 27, flushes
void show_message(std::int16_t highlight, const char* text); // replaces row 21, flushes
