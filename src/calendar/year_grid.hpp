#pragma once
// The year laid out for display: twelve month rows of six weeks by seven days.

#include <array>
#include <cstdint>

inline constexpr int GRID_DAY_CELLS = 42;
inline constexpr int GRID_DAY_CHARS = 84;  // two characters per day cell

struct MonthRow {
  std::int16_t month = 0;  // 0 = January, equal to the row's index
  std::int16_t year = 0;   // set in row 0 only
  // Cell c (week c / 7, weekday c % 7 from Sunday) is day_text[2c], day_text[2c + 1]:
  // a blank and the digit for days 1-9, two digits for 10-31, two blanks for no day.
  std::array<char, GRID_DAY_CHARS> day_text{};
  // One attribute per day_text character; written only by the pager.
  std::array<std::uint8_t, GRID_DAY_CHARS> day_attr{};
};

struct YearGrid {
  std::array<MonthRow, 12> rows{};
};
