#include "pages/pager_cursor.hpp"

namespace {

// Writes the character at (row, col) back in attr.
void repaint_at(Console& console, int row, int col, std::uint8_t attr) {
  const std::uint8_t ch = read_char_at(console, row, col);
  console.write_cell_at_cursor(ch, attr);
}

// The lower band has no month below it: a cursor that finds no day at or right
// of it in a lower-band row goes back to the last day of its own month, which
// lies left of it in this row or in a row above.
void settle_on_last_day(Console& console, PagerCursor& cursor) {
  for (int row = cursor.cursor_row; row >= LOWER_FIRST_WEEK_ROW; --row) {
    for (int col = cursor.last_col; col > cursor.first_col; --col) {
      if (is_blank_at(console, row, col)) continue;
      cursor.cursor_row = static_cast<std::int16_t>(row);
      cursor.cursor_col = static_cast<std::int16_t>(col);
      if (!is_blank_at(console, row, col - 1)) --cursor.cursor_col;
      return;
    }
  }
}

}  // namespace

std::uint8_t read_char_at(Console& console, int row, int col) {
  console.set_cursor(row, col);
  return console.read_cell_at_cursor().character;
}

bool is_blank_at(Console& console, int row, int col) {
  return read_char_at(console, row, col) == BLANK_CHAR;
}

std::int16_t read_number_at(Console& console, int row, int col) {
  const std::uint8_t c1 = read_char_at(console, row, col);
  const std::uint8_t c2 = read_char_at(console, row, col + 1);
  int value = c1 == BLANK_CHAR ? 0 : c1 - '0';
  if (c2 != BLANK_CHAR) value = value * 10 + (c2 - '0');
  return static_cast<std::int16_t>(value);
}

std::int16_t read_day_number(Console& console, PagerCursor& cursor) {
  cursor.day_read = read_number_at(console, cursor.cursor_row, cursor.cursor_col);
  return cursor.day_read;
}

bool apply_month_frame(PagerCursor& cursor) {
  const int month = cursor.cursor_key.month;
  if (month < 0 || month > 11) return false;
  const MonthFrame& frame = MONTH_FRAMES[month % 6];
  cursor.first_col = frame.first_col;
  cursor.last_col = frame.last_col;
  cursor.scan_limit = frame.scan_limit;
  return true;
}

void set_month_frame(PagerCursor& cursor) {
  if (!apply_month_frame(cursor)) return;
  cursor.cursor_row = MONTH_FRAMES[cursor.cursor_key.month % 6].first_row;
  cursor.cursor_col = cursor.first_col;
}

void locate_cursor_date(Console& console, PagerCursor& cursor) {
  // The second pass looks for day 1, which every drawn month has; a page
  // without it (nothing drawn) ends the search instead of repeating it.
  for (int pass = 0; pass < 2; ++pass) {
    set_month_frame(cursor);
    const int day = cursor.cursor_key.day;
    // The week of day d is at least (d - 1) / 7, so the search never starts past it.
    cursor.cursor_row = static_cast<std::int16_t>(cursor.cursor_row + (day > 7) + (day > 14) +
                                                  (day > 21));
    const int band_last_row =
        cursor.cursor_row <= UPPER_LAST_WEEK_ROW ? UPPER_LAST_WEEK_ROW : LOWER_LAST_WEEK_ROW;
    for (int row = cursor.cursor_row; row <= band_last_row; ++row) {
      for (int col = cursor.first_col; col <= cursor.last_col; ++col) {
        if (is_blank_at(console, row, col)) continue;
        cursor.cursor_row = static_cast<std::int16_t>(row);
        cursor.cursor_col = static_cast<std::int16_t>(col);
        if (read_day_number(console, cursor) == day) return;
      }
    }
    cursor.cursor_key.day = 1;
  }
}

void settle_cursor(Console& console, PagerCursor& cursor) {
  const int row = cursor.cursor_row;
  if (!is_blank_at(console, row, cursor.cursor_col)) {
    // From the second digit of a two-digit day to its first.
    if (!is_blank_at(console, row, cursor.cursor_col - 1)) --cursor.cursor_col;
    return;
  }
  for (;;) {
    if (!is_blank_at(console, cursor.cursor_row, cursor.cursor_col + 1)) {
      ++cursor.cursor_col;
      return;
    }
    ++cursor.cursor_col;
    if (cursor.cursor_col <= cursor.last_col) continue;
    if (cursor.cursor_row > UPPER_LAST_WEEK_ROW) {
      settle_on_last_day(console, cursor);
      return;
    }
    // Nothing at or right of the cursor in an upper-band row: day 1 of the month
    // below, which has the same frame columns.
    cursor.cursor_row = LOWER_FIRST_WEEK_ROW;
    cursor.cursor_col = static_cast<std::int16_t>(cursor.first_col + 1);
    cursor.cursor_key.month = static_cast<std::int8_t>(cursor.cursor_key.month + 3);
  }
}

void highlight_cursor(Console& console, PagerCursor& cursor) {
  const int row = cursor.cursor_row;
  const int col = cursor.cursor_col;
  if (!is_blank_at(console, row, col)) repaint_at(console, row, col, CURSOR_ATTR);
  if (!is_blank_at(console, row, col + 1)) repaint_at(console, row, col + 1, CURSOR_ATTR);
  console.set_cursor(row, col);
}

void unhighlight_cursor(Console& console, PagerCursor& cursor) {
  const int row = cursor.cursor_row;
  const int col = cursor.cursor_col;
  repaint_at(console, row, col, PLAIN_DAY_ATTR);
  if (!is_blank_at(console, row, col + 1)) repaint_at(console, row, col + 1, PLAIN_DAY_ATTR);
}
