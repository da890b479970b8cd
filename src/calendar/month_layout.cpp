#include "calendar/month_layout.hpp"

#include "calendar/year_build.hpp"

YearLayout lay_out_year(std::int16_t year) {
  // Read off the year's own grid, so that every page and list built from it
  // agrees day for day.
  YearGrid grid;
  build_year_grid(year, grid);
  YearLayout layout;
  for (int m = 0; m < 12; ++m) {
    const MonthRow& row = grid.rows[m];
    int cell = 0;
    while (cell < GRID_DAY_CELLS && row.day_text[2 * cell + 1] == ' ') ++cell;
    MonthLayout& month = layout[m];
    month.first_weekday = static_cast<std::int8_t>(cell);
    while (cell + month.length < GRID_DAY_CELLS &&
           row.day_text[2 * (cell + month.length) + 1] != ' ')
      ++month.length;
  }
  return layout;
}
