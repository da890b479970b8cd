/*
 * Draws one half-year page from the grid as two bands of three months, each band with a name line,
 * a weekday line and six week rows. The page is more than output: the pager's cursor finds days by
 * reading these characters back, so the columns used here must agree with MONTH_FRAMES.
 */
#include "pages/pager_draw.hpp"

#include <array>

#include "calendar/number_format.hpp"
#include "console/text_run.hpp"
#include "pages/pager_cursor.hpp"
#include "pages/pager_lines.hpp"

namespace {

constexpr int BLUE = 1;
constexpr int LINE_RUN = 78;  // columns 0-77 of the name and header rows
constexpr std::array<int, 3> SLOT_BASE_COLS = {5, 29, 54};
constexpr std::array<int, 4> YEAR_COLS = {36, 38, 40, 42};

void put_cell(Console& console, int row, int col, std::uint8_t character, std::uint8_t attr) {
  console.set_cursor(row, col);
  console.write_cell_at_cursor(character, attr);
}

void draw_band_lines(Console& console, int first_month, int name_row) {
  std::array<char, 3 * PAGER_NAME_LENGTH> names;
  // The names are packed end to end with no zero bytes between them; month k starts at
  // PAGER_NAME_LENGTH * k.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < PAGER_NAME_LENGTH; ++i)
      names[PAGER_NAME_LENGTH * k + i] = PAGER_MONTH_NAMES[first_month + k][i];
  PagerLine line;
  int row = name_row;
  int col = 0;
  const PagerLineColumns name_cols = {PAGER_LINE_COLUMNS[0], PAGER_LINE_COLUMNS[2],
                                      PAGER_LINE_COLUMNS[4]};
  build_month_name_line(name_cols, names.data(), line);
  write_text_run(console, line.data(), row, col, LINE_RUN);
  const PagerLineColumns header_cols = {PAGER_LINE_COLUMNS[1], PAGER_LINE_COLUMNS[3],
                                        PAGER_LINE_COLUMNS[5]};
  build_weekday_line(header_cols, PAGER_WEEKDAY_HEADER, line);
  // Only col is set back: row is already on the line below the names, where the first run left it.
  col = 0;
  write_text_run(console, line.data(), row, col, LINE_RUN);
}

// Week rows in order, each with its three months left to right.
void draw_band_days(Console& console, const YearGrid& grid, int first_month, int first_row) {
  for (int week = 0; week < 6; ++week) {
    const int row = first_row + week;
    for (int k = 0; k < 3; ++k) {
      const MonthRow& month = grid.rows[first_month + k];
      for (int weekday = 0; weekday < 7; ++weekday) {
        // Each day has two characters and two attributes. Week 2, weekday 3 gives i = 2 * (14 + 3)
        // = 34, and in the middle month the column is 29 + 9 = 38, with the digits at 39 and 40.
        const int i = 2 * (7 * week + weekday);
        const int col = SLOT_BASE_COLS[k] + 3 * weekday;
        // This blank keeps neighbouring days apart; settle_cursor looks left of a digit to tell
        // whether it is the second of its number.
        put_cell(console, row, col, BLANK_CHAR, month.day_attr[i]);
        put_cell(console, row, col + 1, static_cast<std::uint8_t>(month.day_text[i]),
                 month.day_attr[i]);
        put_cell(console, row, col + 2, static_cast<std::uint8_t>(month.day_text[i + 1]),
                 month.day_attr[i + 1]);
      }
    }
  }
}

void draw_year(Console& console, const YearGrid& grid, int first_month) {
  std::array<char, NUMBER_FIELD_CHARS> field;
  format_number(static_cast<std::int32_t>(grid.rows[0].year), field);
  // Both bands write the year to the same cells, so the lower band, drawn last, decides its
  // colour.
  for (int i = 0; i < 4; ++i)
    put_cell(console, PAGER_YEAR_ROW, YEAR_COLS[i],
             static_cast<std::uint8_t>(field[NUMBER_FIELD_YEAR_AT + i]),
             grid.rows[first_month].day_attr[0]);
}

}  // namespace

void draw_pager_page(Console& console, const YearGrid& grid, std::int16_t page_start) {
  console.set_background(BLUE);
  console.clear_screen();
  struct Band {
    int first_month;
    int name_row;
    int first_week_row;
  };
  // page_start must be 0 or 6: with 6 the bands cover rows 6-8 and 9-11 of the grid, and a larger
  // start would run past December.
  const std::array<Band, 2> bands = {{{page_start, 1, UPPER_FIRST_WEEK_ROW},
                                      {page_start + 3, 13, LOWER_FIRST_WEEK_ROW}}};
  for (const Band& band : bands) {
    draw_band_lines(console, band.first_month, band.name_row);
    draw_band_days(console, grid, band.first_month, band.first_week_row);
    draw_year(console, grid, band.first_month);
  }
}
