/*
 * Builds a reference year grid by asking <chrono> for each month's first weekday and length.
 */
#include "support/chrono_grid.hpp"

#include <chrono>

YearGrid chrono_year_grid(int year) {
  using namespace std::chrono;
  YearGrid grid;
  for (int m = 0; m < 12; ++m) {
    MonthRow& row = grid.rows[m];
    row.month = static_cast<std::int16_t>(m);
    row.day_text.fill(' ');
    const year_month ym{std::chrono::year{year}, month{static_cast<unsigned>(m + 1)}};
    const unsigned first = weekday{sys_days{ym / 1}}.c_encoding();  // 0 = Sunday
    const unsigned length = static_cast<unsigned>((ym / last).day());
    for (unsigned d = 1; d <= length; ++d) {
      // Cells are two characters wide and counted from the first Sunday column: if the 1st is a
      // Wednesday (first = 3), day 10 is cell 12, bytes 24 and 25.
      const unsigned cell = first + d - 1;
      row.day_text[2 * cell] = d < 10 ? ' ' : static_cast<char>('0' + d / 10);
      row.day_text[2 * cell + 1] = static_cast<char>('0' + d % 10);
    }
  }
  grid.rows[0].year = static_cast<std::int16_t>(year);
  return grid;
}
