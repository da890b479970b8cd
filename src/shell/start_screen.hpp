#pragma once
// The start screen: year, quotation and the exit question.

#include <cstdint>

#include "console/console.hpp"

inline constexpr int QUOTATION_BYTES = 32;

// Asks for the year (always stored into year) and the quotation (cleared and filled
// when its field is reached). Returns 0 when the user left with Esc or answered Q,
// else the end_key of the exit-answer field (28, 72 or 80).
int run_start_screen(Console& console, std::int16_t& year, char (&quotation)[QUOTATION_BYTES]);
