#pragma once
// Golden screens a person can read: 25 lines of glyphs (UTF-8), a line "---",
// 25 lines with one legend letter per cell for its attribute, a line "---", and
// the legend ("a=1F b=7F ..."). A mismatch names row, column, expected and
// actual, and writes NAME.actual beside the golden file. With
// PERPCAL_UPDATE_GOLDEN=1 in the environment the golden file is rewritten.

#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"

// The screen in the golden format.
std::string render_golden(const Console& console);

// Compares the screen with tests/golden/NAME.
::testing::AssertionResult matches_golden(const Console& console, const std::string& name);

// The raw bytes of len cells from (row, col).
std::string screen_chars(const Console& console, int row, int col, int len);
// The glyphs of a whole row as UTF-8, for readable failure messages.
std::string screen_row_utf8(const Console& console, int row);
