#pragma once
// The values that the bench's command lines take (testbench and testbench
// campaign) and the files they name. Every number is written as the bench's
// texts write numbers (faults/number_text.h): decimal, or hexadecimal after
// 0x, no sign, nothing around it; a value out of its range is refused, never
// wrapped or clipped.
#include <cstdint>
#include <string>
#include <string_view>

#include "testbench/scenario/input_text.h"

// What an error message says a seed is.
inline constexpr std::string_view SEED_VALUES = "a number from 0 to 18446744073709551615 (decimal, or hex after 0x)";

// A whole number from low to high.
bool parse_count(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& out);
// A seed: any 64-bit number.
bool parse_seed(std::string_view text, std::uint64_t& seed);
// A decimal number of seconds as the command line writes one: digits, with
// at most six more after a point ("2", "0.5", ".25"); no sign, no exponent,
// nothing so fine that it would read as another number.
// The live view's pace in virtual seconds per wall second: "max" or 0 (as
// fast as possible, given as 0), or such a number from MIN_SPEED to MAX_SPEED.
inline constexpr double MIN_SPEED = 1e-6;
inline constexpr double MAX_SPEED = 1e6;
bool parse_speed(std::string_view text, double& speed);
// What an error message says a pace is.
inline constexpr std::string_view SPEED_VALUES =
    "a number of virtual seconds per wall second from 0.000001 to 1000000, or 0 or max for as fast as possible "
    "(at most six digits after the point)";
// A time in wall seconds (--timeout): such a number greater than 0.
bool parse_wall_seconds(std::string_view text, double& seconds);
// What an error message says a time in wall seconds is.
inline constexpr std::string_view WALL_SECONDS_VALUES =
    "a number of wall seconds greater than 0, with at most six digits after the point, as in 60 or 0.5";

// Reads the file at path (a scenario, an operator script): false with error
// saying why ("cannot read \"x\": No such file or directory", "cannot read
// \"x\": it is a directory") when it cannot. The reading stops soon after
// the first NUL, or at one byte past MOST_INPUT_BYTES (input_text.h): a text
// so cut short is one that its reader refuses, by line and column.
bool read_input_file(const std::string& path, std::string& text, std::string& error);
