#pragma once
// Where the day cells of a month page stand (0-based screen positions), shared
// by the page drawing and its day cursor.

#include <array>
#include <cstdint>

inline constexpr int DETAIL_WEEKS = 6;
inline constexpr int DETAIL_WEEKDAYS = 7;
inline constexpr int DETAIL_LAST_WEEK = DETAIL_WEEKS - 1;
using WeekdayCols = std::array<int, DETAIL_WEEKDAYS>;

// The screen row of week 0 to week 5; week 5 shares the fifth row of boxes.
inline constexpr std::array<int, DETAIL_WEEKS> DETAIL_WEEK_ROWS = {5, 9, 13, 17, 21, 23};
// The first column of the Sunday to Saturday cells in weeks 0 to 4: the top right
// of each box, the second character touching the box's right side.
inline constexpr WeekdayCols DETAIL_DAY_COLS = {9, 20, 31, 42, 53, 64, 75};
// The same for week 5: the bottom left of each box.
inline constexpr WeekdayCols DETAIL_SIXTH_WEEK_COLS = {2, 12, 23, 34, 45, 56, 67};

// White on blue: the page and its day numbers.
inline constexpr std::uint8_t DETAIL_ATTR = 0x1F;

// The first column of the cell of week (0-5) and weekday (0 = Sunday).
constexpr int detail_cell_col(int week, int weekday) {
  return week == DETAIL_LAST_WEEK ? DETAIL_SIXTH_WEEK_COLS[weekday] : DETAIL_DAY_COLS[weekday];
}
