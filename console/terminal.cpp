/*
 * Drives the console by writing escape sequences to stdout, in order with the text around them, so
 * a caller that needs an effect on the screen at once has to flush.
 */
#include "console/terminal.h"

#include <cstdio>

namespace {

constexpr char CLEAR_SCREEN[] = {ESC, 'E', '\0'};
constexpr char CURSOR_OFF[] = {ESC, 'x', '5', '\0'};
constexpr char REVERSE_ON[] = {ESC, 'p', '\0'};
constexpr char REVERSE_OFF[] = {ESC, 'q', '\0'};
constexpr char ERASE_EOL[] = {ESC, 'K', '\0'};
constexpr char CURSOR_ADDRESS[] = {ESC, 'Y', '\0'}; // then row + 31, column + 31
// Positions count from 1, so row 21 goes out as byte 52 and column 27 as 58.
constexpr int ADDRESS_BIAS = 31;

// Row and column go as one byte each, (value + 31) modulo 256.
int address_byte(std::int16_t value) { return (value + ADDRESS_BIAS) & 0xFF; }

} // namespace

void term_clear_screen() { std::fputs(CLEAR_SCREEN, stdout); }
void term_cursor_off() { std::fputs(CURSOR_OFF, stdout); }
void term_reverse_on() { std::fputs(REVERSE_ON, stdout); }
void term_reverse_off() { std::fputs(REVERSE_OFF, stdout); }
void term_erase_eol() { std::fputs(ERASE_EOL, stdout); }

// The three writes form one sequence, so no other output may come between them.
void term_goto(std::int16_t row, std::int16_t column) {
    std::fputs(CURSOR_ADDRESS, stdout);
    std::fputc(address_byte(row), stdout);
    std::fputc(address_byte(column), stdout);
}
