#pragma once
// The input routine for every typed value: number fields and text fields of a
// fixed number of cells on one row, edited in the caller's buffer.

#include <cstdint>

#include "console/console.hpp"

inline constexpr std::uint16_t FIELD_TEXT = 0;
inline constexpr std::uint16_t FIELD_DECIMAL = 10;
inline constexpr std::uint16_t FIELD_HEX = 16;
// Stored for a typed 0 in a number field, since 0 means never typed.
inline constexpr std::uint8_t ZERO_DIGIT_MARK = 0xFE;

// Edits len cells (1-80) at (row, col); buffer holds at least len + 1 bytes.
// end_key tells how the field was left (0 Esc, 13/19 number field done or Enter,
// 28 text field done, 72 Up, 80 Down). Returns the number field's value, or 255
// for a text field. mode may change from FIELD_DECIMAL to FIELD_HEX.
std::uint16_t edit_field(Console& console, int row, int col, std::uint16_t& mode, char* buffer,
                         std::uint8_t& end_key, int len);
