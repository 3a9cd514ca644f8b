#pragma once
// What the bench takes as a scenario file or an operator script: plain text
// (UTF-8, an optional byte-order mark at the start), of MOST_INPUT_BYTES at
// most. The bound is far above any script a person or a generator writes (a
// script of 100,000 steps is about 1.6 MB) and keeps a wrong path (a device,
// a disk image) from being read without end: the reading stops at the first
// NUL or just past the bound, and the text so read is refused by the line
// and column where it goes wrong.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t MOST_INPUT_BYTES = std::size_t{16} << 20;
// The bound as a message says it.
inline constexpr std::string_view MOST_INPUT_TEXT = "16 MiB (16777216 bytes)";

// Why text, a whole file as read (byte-order mark and all), is not one the
// bench reads, "" when it is: the first byte that is not text, or the place
// where it goes past MOST_INPUT_BYTES, by line and column ("line 1, column
// 1: a NUL byte (\0) (the file must be plain text)").
std::string input_text_problem(std::string_view text);
