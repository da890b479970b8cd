// The month layout that the overviews print from: every month of every year
// against the independent <chrono> calendar, so that a stepped weekday or a
// February length that is off shows in the year it happens.

#include <gtest/gtest.h>

#include "calendar/month_layout.hpp"
#include "support/chrono_grid.hpp"

namespace {

// The weekday column of the 1st and the month's length, read off a grid row.
MonthLayout layout_of_row(const MonthRow& row) {
  MonthLayout layout;
  int cell = 0;
  while (row.day_text[2 * cell + 1] == ' ') ++cell;
  layout.first_weekday = static_cast<std::int8_t>(cell);
  for (int c = cell; c < GRID_DAY_CELLS && row.day_text[2 * c + 1] != ' '; ++c) ++layout.length;
  return layout;
}

TEST(MonthLayout, EveryMonthOfEveryYearAsTheGregorianCalendarHasIt) {
  for (int year = 1985; year <= 2985; ++year) {
    const YearLayout layout = lay_out_year(static_cast<std::int16_t>(year));
    const YearGrid expected = chrono_year_grid(year);
    for (int m = 0; m < 12; ++m) {
      const MonthLayout want = layout_of_row(expected.rows[m]);
      ASSERT_EQ(layout[m].first_weekday, want.first_weekday) << year << " month " << m + 1;
      ASSERT_EQ(layout[m].length, want.length) << year << " month " << m + 1;
    }
  }
}

TEST(MonthLayout, CenturyYearsAndTheEnds) {
  struct Row {
    int year;
    int january_first;  // 0 = Sunday
    int february;
  };
  const Row rows[] = {{1985, 2, 28}, {1992, 3, 29}, {2000, 6, 29}, {2100, 5, 28},
                      {2400, 6, 29}, {2985, 6, 28}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.year);
    const YearLayout layout = lay_out_year(static_cast<std::int16_t>(row.year));
    EXPECT_EQ(layout[0].first_weekday, row.january_first);
    EXPECT_EQ(layout[1].length, row.february);
  }
}

}  // namespace
