// The four direction keys' moves of the pager cursor. Each first paints the
// cursor back; the key loop settles and highlights it again afterwards.

#include "pages/pager_cursor.hpp"

namespace {

// Day 1 of another month; the month changes at most once per key.
void go_to_month(PagerCursor& cursor, int month) {
  cursor.cursor_key.day = 1;
  cursor.cursor_key.month = static_cast<std::int8_t>(month);
  set_month_frame(cursor);
}

// Up from the lower band's top row or Down from the upper band's last row: the
// month in the same slot of the other band, on its third week row (seven days
// always), in the same column. The cursor date's day becomes the number at the
// frame's first position, which is always 0.
void cross_band(Console& console, PagerCursor& cursor, int month_delta, int row,
                int first_row) {
  cursor.cursor_row = static_cast<std::int16_t>(row);
  cursor.cursor_key.month = static_cast<std::int8_t>(cursor.cursor_key.month + month_delta);
  apply_month_frame(cursor);
  cursor.cursor_key.day = static_cast<std::uint8_t>(read_number_at(console, first_row, cursor.first_col));
}

bool between_bands(int row) { return row > UPPER_LAST_WEEK_ROW && row < LOWER_FIRST_WEEK_ROW; }

}  // namespace

StepResult step_cursor_right(Console& console, PagerCursor& cursor) {
  unhighlight_cursor(console, cursor);
  const int row = cursor.cursor_row;
  const int end = cursor.scan_limit + 1;
  int j = cursor.cursor_col;
  while (j <= end && !is_blank_at(console, row, j)) ++j;  // over this day's digits
  while (j <= end && is_blank_at(console, row, j)) ++j;   // over the gap to the next
  cursor.cursor_col = static_cast<std::int16_t>(j);
  if (cursor.cursor_col <= cursor.scan_limit) return STEP_IN_PAGE;
  go_to_month(cursor, cursor.cursor_key.month == 11 ? 0 : cursor.cursor_key.month + 1);
  return STEP_NEXT_MONTH;
}

StepResult step_cursor_left(Console& console, PagerCursor& cursor) {
  unhighlight_cursor(console, cursor);
  const int row = cursor.cursor_row;
  const int first = cursor.first_col;
  const bool has_previous = cursor.cursor_key.month > 0;
  int j = cursor.cursor_col;
  while (j > first && !is_blank_at(console, row, j)) --j;  // over this day's digits
  if (j <= first && has_previous) {
    go_to_month(cursor, cursor.cursor_key.month - 1);
    return STEP_PREVIOUS_MONTH;
  }
  while (j > first && is_blank_at(console, row, j)) --j;       // over the gap
  if (!is_blank_at(console, row, j - 1)) --j;                  // onto a first digit
  cursor.cursor_col = static_cast<std::int16_t>(j);
  if (cursor.cursor_col <= first && has_previous) {
    go_to_month(cursor, cursor.cursor_key.month - 1);
    return STEP_PREVIOUS_MONTH;
  }
  // In January the cursor may stay at the frame's first column; settling brings
  // it back to the row's first day.
  return STEP_IN_PAGE;
}

StepResult step_cursor_up(Console& console, PagerCursor& cursor) {
  unhighlight_cursor(console, cursor);
  --cursor.cursor_row;
  if (cursor.cursor_row < UPPER_FIRST_WEEK_ROW) cursor.cursor_row = UPPER_FIRST_WEEK_ROW;
  if (!between_bands(cursor.cursor_row)) return STEP_IN_PAGE;
  cross_band(console, cursor, -3, UPPER_THIRD_WEEK_ROW, UPPER_FIRST_WEEK_ROW);
  return STEP_BAND_ABOVE;
}

StepResult step_cursor_down(Console& console, PagerCursor& cursor) {
  unhighlight_cursor(console, cursor);
  ++cursor.cursor_row;
  if (cursor.cursor_row > LOWER_LAST_WEEK_ROW) cursor.cursor_row = LOWER_LAST_WEEK_ROW;
  if (!between_bands(cursor.cursor_row)) return STEP_IN_PAGE;
  cross_band(console, cursor, 3, LOWER_THIRD_WEEK_ROW, LOWER_FIRST_WEEK_ROW);
  return STEP_BAND_BELOW;
}
