#pragma once
// Numbers right-aligned into a fixed 10-character field, read back by position.

#include <cstdint>
#include <span>

inline constexpr int NUMBER_FIELD_CHARS = 10;
inline constexpr int NUMBER_FIELD_DAY_AT = 8;   // a day 1-31: characters 8 and 9
inline constexpr int NUMBER_FIELD_YEAR_AT = 6;  // a four-digit year: characters 6 to 9

// Writes value (not negative) into exactly the 10 bytes of field: digits ending
// at field[9], blanks in front, no terminating zero. Always returns 0.
std::int16_t format_number(std::int32_t value, std::span<char, NUMBER_FIELD_CHARS> field);
