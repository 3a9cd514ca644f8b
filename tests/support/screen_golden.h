#pragma once
// Golden screens: a screen as the terminal model shows it, kept in
// tests/golden/<name>.txt and compared with a row-by-row report on failure.
//
//     EXPECT_SCREEN(cap.screen(), "slave_board_drawn");
//
// A golden holds the 24 rows as text (trailing blanks cut), then the same 24
// rows with '#' on every reverse-video cell, then the cursor; each row line
// starts with its row number, "NN|".
//
// To write or rewrite goldens on purpose, run the tests with the environment
// variable KIT_UPDATE_GOLDENS=1: every golden checked is then written from
// the screen as it is, and the check passes. Review the diff before committing.
#include <gtest/gtest.h>

#include <string>

#include "sim/console_model.h"

// The golden text of a screen, as it is stored.
std::string screen_golden_text(const sim::console_model& screen);

testing::AssertionResult screen_matches_golden(const sim::console_model& screen, const std::string& name);

#define EXPECT_SCREEN(screen, name) EXPECT_TRUE(screen_matches_golden((screen), (name)))
#define ASSERT_SCREEN(screen, name) ASSERT_TRUE(screen_matches_golden((screen), (name)))
