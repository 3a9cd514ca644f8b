#pragma once
// Screens stated in a test's own table: the rows that hold something
// (trimmed text) and the reverse-video cells as '#' marks per row; all other
// rows blank. A mismatch names each row that differs and prints the screen.
// Whole screens at checkpoints go to goldens (screen_golden.h) instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "sim/console_model.h"

using screen_rows = std::map<int, std::string>; // row -> trimmed text; absent rows are blank

inline std::string numbered_screen(const sim::console_model& m, bool reverse) {
    std::string out;
    std::string map = m.reverse_map();
    std::size_t start = 0;
    for (int r = 1; r <= sim::CONSOLE_ROWS; ++r) {
        std::size_t end = map.find('\n', start);
        std::string marks = map.substr(start, end - start);
        start = end + 1;
        std::string text = reverse ? marks : m.row_trimmed(r);
        if (text.empty())
            continue;
        char label[8];
        std::snprintf(label, sizeof label, "%2d |", r);
        out += label + text + "\n";
    }
    return out;
}

// Every row of the screen is as expected: the listed rows hold exactly their
// text (trailing blanks aside), all others are blank.
inline ::testing::AssertionResult screen_is(const sim::console_model& m, const screen_rows& expected) {
    std::string wrong;
    for (int r = 1; r <= sim::CONSOLE_ROWS; ++r) {
        auto it = expected.find(r);
        std::string want = it == expected.end() ? "" : it->second;
        std::string got = m.row_trimmed(r);
        if (want != got)
            wrong += "  row " + std::to_string(r) + ": expected \"" + want + "\"\n          got      \"" + got + "\"\n";
    }
    if (wrong.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen differs:\n" << wrong << "whole screen:\n" << numbered_screen(m, false);
}

// The reverse-video cells: per row a string with '#' under each reversed
// column (trailing blanks cut); rows not listed have none.
inline ::testing::AssertionResult reverse_is(const sim::console_model& m, const screen_rows& expected) {
    std::string map = m.reverse_map();
    std::string wrong;
    std::size_t start = 0;
    for (int r = 1; r <= sim::CONSOLE_ROWS; ++r) {
        std::size_t end = map.find('\n', start);
        std::string got = map.substr(start, end - start);
        start = end + 1;
        auto it = expected.find(r);
        std::string want = it == expected.end() ? "" : it->second;
        if (want != got)
            wrong += "  row " + std::to_string(r) + ": expected reverse \"" + want + "\"\n          got              \"" + got + "\"\n";
    }
    if (wrong.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reverse video differs:\n" << wrong << "text:\n" << numbered_screen(m, false)
                                         << "reverse cells:\n" << numbered_screen(m, true);
}

// '#' from column `from` for `count` columns: a reverse-map row.
inline std::string marks(int from, int count) {
    return std::string(static_cast<std::size_t>(from - 1), ' ') + std::string(static_cast<std::size_t>(count), '#');
}
