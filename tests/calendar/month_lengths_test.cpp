/*
 * Calls the day count once per row on a fresh copy of the month table, then checks both the
 * returned days and what the call did to that table.
 */
#include "calendar/month_lengths.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "calendar/leap_counter.hpp"

namespace {

TEST(DaysBeforeMonthTest, CountsFromTheYearsLeapCounter) {
  struct Case {
    const char* name;
    std::int16_t first_month;
    // Months after first_month, which counts from 0: 9 and 2 give month 11, December, with 366 -
    // 31 = 335 days before it in a leap year.
    std::int16_t k;
    std::int16_t counter;
    // Is 0 in the rows whose first_month, 1 or 5, starts no quarter, yet February is still
    // rewritten there.
    std::int16_t days;
    std::int16_t february;
  } const cases[] = {
      {"January", 0, 0, 3, 0, 28},
      {"March, common", 0, 2, 3, 59, 28},
      {"March, leap", 0, 2, LEAP_MARK, 60, 29},
      {"March, skipped century leap", 0, 2, SKIPPED_LEAP_MARK, 59, 28},
      {"April, common", 3, 0, 1, 90, 28},
      {"April, leap", 3, 0, LEAP_MARK, 91, 29},
      {"July, common", 6, 0, 2, 181, 28},
      {"July, leap", 6, 0, LEAP_MARK, 182, 29},
      {"December, common", 9, 2, 3, 334, 28},
      {"December, leap", 9, 2, LEAP_MARK, 335, 29},
      {"not a quarter's first month", 1, 0, 3, 0, 28},
      {"not a quarter's first month, leap", 5, 2, LEAP_MARK, 0, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // February starts as the opposite of what the counter says, so that a
    // missed rewrite shows.
    MonthLengths lengths = MONTH_LENGTHS;
    lengths[1] = c.february == 29 ? 28 : 29;
    EXPECT_EQ(days_before_month(c.first_month, c.k, lengths, LEAP_MARK, c.counter), c.days);
    EXPECT_EQ(lengths[1], c.february);
    MonthLengths others = lengths;
    others[1] = MONTH_LENGTHS[1];
    EXPECT_EQ(others, MONTH_LENGTHS) << "only February is rewritten";
  }
}

}  // namespace
