// The month layout that the overviews print from: every month of every year
// against <chrono>'s Gregorian calendar, so that a stepped weekday or a February
// length that is off shows in the year it happens.

#include <gtest/gtest.h>

#include <chrono>

#include "calendar/month_layout.hpp"

namespace {

TEST(MonthLayout, EveryMonthOfEveryYearAsTheGregorianCalendarHasIt) {
  for (int year = 1985; year <= 2985; ++year) {
    const YearLayout layout = lay_out_year(static_cast<std::int16_t>(year));
    for (unsigned m = 1; m <= 12; ++m) {
      const std::chrono::year_month month{std::chrono::year{year}, std::chrono::month{m}};
      const unsigned first = std::chrono::weekday{std::chrono::sys_days{month / 1}}.c_encoding();
      const unsigned length = static_cast<unsigned>((month / std::chrono::last).day());
      ASSERT_EQ(layout[m - 1].first_weekday, static_cast<int>(first)) << year << " month " << m;
      ASSERT_EQ(layout[m - 1].length, static_cast<int>(length)) << year << " month " << m;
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
