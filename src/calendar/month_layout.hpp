#pragma once
// Where each month of a year stands on a Sunday-first page: the weekday of its
// 1st and its length, read off the year grid that the weekday stepping builds,
// so that a printed or listed calendar puts every day where the calendar's own
// pages do.

#include <array>
#include <cstdint>

struct MonthLayout {
  std::int8_t first_weekday = 0;  // the column of the 1st: 0 = Sunday ... 6 = Saturday
  std::int8_t length = 0;         // 28-31
};

using YearLayout = std::array<MonthLayout, 12>;

// The twelve months of year (years outside 1985-2985 are laid out as 1992, as
// the grid does).
YearLayout lay_out_year(std::int16_t year);
