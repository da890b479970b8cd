/*
 * Paints one month's page straight into the console's screen cells: a blank page, the boxed frame,
 * the month name, the weekday headings, the year on both sides and the day numbers. The order
 * matters, since each step overwrites cells of the earlier ones and the days bring characters but
 * no attribute. Day positions come from the layout shared with the day cursor, which later reads
 * these cells back to move its mark.
 */
#include "pages/month_detail_page.hpp"

#include <array>
#include <cstdint>

#include "calendar/number_format.hpp"
#include "pages/detail_layout.hpp"

namespace {

constexpr std::uint8_t NAME_ATTR = 0x10;    // black on blue
constexpr std::uint8_t HEADER_ATTR = 0x70;  // black on light grey, also the year digits

constexpr int FRAME_LEFT = 1;
constexpr int FRAME_RIGHT = 77;
constexpr int BOX_WIDTH = 11;  // separators at 11, 22, ..., 66

constexpr int NAME_ROW = 1;
constexpr int NAME_COL = 30;
constexpr int NAME_BYTES = 18;
constexpr int YEAR_ROW = 2;
constexpr int HEADER_ROW = 3;
constexpr int HEADER_COL = 2;
// Fills columns 2 to 75, short of the right side of the frame at 77.
constexpr int HEADER_SHOWN = 74;
constexpr std::array<int, 2> YEAR_COLS = {3, 68};  // each year digit one column apart

static_assert(sizeof WEEKDAY_HEADER - 1 == 77);

// Holds when the zero byte at index 17 is the first in each name, so that copying NAME_BYTES
// characters gives 17 of text and one zero.
constexpr bool month_names_are_17_characters() {
  for (const auto& name : SPACED_MONTH_NAMES)
    for (int i = 0; i < NAME_BYTES; ++i)
      if ((name[i] == 0) != (i == NAME_BYTES - 1)) return false;
  return true;
}
static_assert(month_names_are_17_characters());

// The characters of one kind of frame row: its two ends, the line between the
// separators, and the separators themselves.
struct FrameRow {
  std::uint8_t left, fill, separator, right;
};

constexpr FrameRow TOP = {0xDA, 0xC4, 0xC4, 0xBF};
constexpr FrameRow TITLE = {0xB3, 0x20, 0x20, 0xB3};      // the title band has no inner lines
constexpr FrameRow UNDER_TITLE = {0xC3, 0xC4, 0xC2, 0xB4};
constexpr FrameRow INSIDE = {0xB3, 0x20, 0xB3, 0xB3};
constexpr FrameRow BETWEEN = {0xC3, 0xC4, 0xC5, 0xB4};
constexpr FrameRow BOTTOM = {0xC0, 0xC4, 0xC1, 0xD9};

// Rows 8, 12, 16 and 20 divide the boxes, leaving three rows inside each. The last row is tested
// before the rule of four, so that it closes the frame even when its number is a multiple of four.
constexpr FrameRow frame_row(int row) {
  if (row == 0) return TOP;
  if (row <= 3) return TITLE;
  if (row == 4) return UNDER_TITLE;
  if (row == SCREEN_ROWS - 1) return BOTTOM;
  return row % 4 == 0 ? BETWEEN : INSIDE;
}

void put(Console& console, int row, int col, std::uint8_t character, std::uint8_t attribute) {
  console.screen_cell(row, col) = ScreenCell{character, attribute};
}

void draw_frame(Console& console) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const FrameRow kind = frame_row(row);
    put(console, row, FRAME_LEFT, kind.left, DETAIL_ATTR);
    for (int col = FRAME_LEFT + 1; col < FRAME_RIGHT; ++col)
      put(console, row, col, col % BOX_WIDTH == 0 ? kind.separator : kind.fill, DETAIL_ATTR);
    put(console, row, FRAME_RIGHT, kind.right, DETAIL_ATTR);
  }
}

void draw_year(Console& console, std::int16_t year) {
  std::array<char, NUMBER_FIELD_CHARS> field;
  format_number(year, field);
  for (int first : YEAR_COLS)
    for (int i = 0; i < 4; ++i) {
      // Every second column is written, 3, 5, 7, 9 and 68, 70, 72, 74; the cells between keep the
      // page's colour.
      ScreenCell& cell = console.screen_cell(YEAR_ROW, first + 2 * i);
      cell.character = static_cast<std::uint8_t>(field[NUMBER_FIELD_YEAR_AT + i]);
      cell.attribute = HEADER_ATTR;
    }
}

void draw_days(Console& console, const MonthRow& month) {
  for (int week = 0; week < DETAIL_WEEKS; ++week)
    for (int weekday = 0; weekday < DETAIL_WEEKDAYS; ++weekday) {
      // day_text holds two characters per cell, week after week from Sunday: Tuesday of week 1 is
      // cell 9, characters 18 and 19, shown at row 9, column 31.
      const int k = week * DETAIL_WEEKDAYS + weekday;
      const int row = DETAIL_WEEK_ROWS[week];
      const int col = detail_cell_col(week, weekday);
      // Only the characters: the cells keep the page's attribute.
      console.screen_cell(row, col).character = static_cast<std::uint8_t>(month.day_text[2 * k]);
      console.screen_cell(row, col + 1).character =
          static_cast<std::uint8_t>(month.day_text[2 * k + 1]);
    }
}

}  // namespace

// month is 0-11 and indexes both the names and the grid's rows.
void draw_month_page(Console& console, const YearGrid& grid, int month) {
  // Clears the whole screen, as the frame leaves column 0 and those right of 77 untouched.
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) put(console, row, col, ' ', DETAIL_ATTR);
  draw_frame(console);
  // The name's zero byte lands on column 47 and shows blank.
  for (int i = 0; i < NAME_BYTES; ++i)
    put(console, NAME_ROW, NAME_COL + i, static_cast<std::uint8_t>(SPACED_MONTH_NAMES[month][i]),
        NAME_ATTR);
  for (int i = 0; i < HEADER_SHOWN; ++i)
    put(console, HEADER_ROW, HEADER_COL + i, static_cast<std::uint8_t>(WEEKDAY_HEADER[i]),
        HEADER_ATTR);
  draw_year(console, grid.rows[0].year);
  draw_days(console, grid.rows[month]);
}
