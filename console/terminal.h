#pragma once
// The console's escape sequences and the delay loop, shared by both programs.
// All console output goes to stdout through C stdio; nothing here flushes.
#include <cstdint>

inline constexpr char ESC = 0x1B;

void term_clear_screen(); // ESC E: clear, cursor to row 1 column 1
void term_cursor_off();   // ESC x 5
void term_goto(std::int16_t row, std::int16_t column); // ESC Y row+31 column+31
void term_reverse_on();   // ESC p
void term_reverse_off();  // ESC q
void term_erase_eol();    // ESC K

// Busy-waits count steps of the delay loop; 0 or less returns at once.
void delay_loop(std::int16_t count);
