/*
 * Steps the leap counter from year to neighbouring year, first as single table rows and then as
 * two chained walks out from 1992 that are compared with the standard library's calendar.
 */
#include "calendar/leap_counter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

TEST(LeapCounterTest, StepsThroughTheCycleInBothDirections) {
  struct Step {
    const char* name;
    // Counter of the year before when stepping forward, or of the year after when stepping back;
    // the call is not told which.
    std::int16_t neighbour_counter;
    std::int16_t year;
    std::int16_t counter;
  } const steps[] = {
      {"1993 after the base year", LEAP_MARK, 1993, 3},
      {"1995 last common year of a cycle", 2, 1995, 1},
      {"1996 leap slot", 1, 1996, LEAP_MARK},
      {"1991 backwards from the base", LEAP_MARK, 1991, 3},
      {"1988 leap slot backwards", 1, 1988, LEAP_MARK},
      {"2000 century divisible by 400", 1, 2000, LEAP_MARK},
      {"2100 century skips its leap", 1, 2100, SKIPPED_LEAP_MARK},
      {"2101 counts on as from a leap year", SKIPPED_LEAP_MARK, 2101, 3},
      {"2099 backwards from a skipped slot", SKIPPED_LEAP_MARK, 2099, 3},
      {"2400 century divisible by 400", 1, 2400, LEAP_MARK},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(next_leap_counter(s.neighbour_counter, s.year), s.counter);
  }
}

// Walking the counter from 1992 to either end of the range marks exactly the
// Gregorian leap years.
TEST(LeapCounterTest, MarksTheTrueLeapYearsOfTheWholeRange) {
  std::int16_t counter = LEAP_MARK;
  for (int year = 1993; year <= 2985; ++year) {
    counter = next_leap_counter(counter, static_cast<std::int16_t>(year));
    // Stops at the first wrong year, because each later counter is stepped from this one.
    ASSERT_EQ(counter == LEAP_MARK, std::chrono::year{year}.is_leap()) << year;
    ASSERT_EQ(leap_counter_year_length(counter), counter == LEAP_MARK ? 366 : 365) << year;
  }
  counter = LEAP_MARK;
  for (int year = 1991; year >= 1985; --year) {
    counter = next_leap_counter(counter, static_cast<std::int16_t>(year));
    ASSERT_EQ(counter == LEAP_MARK, std::chrono::year{year}.is_leap()) << year;
  }
  // The leap checks cannot tell 1, 2 and 3 apart, so the end value pins the countdown: 1991 down
  // to 1985 gives 3, 2, 1, 4, 3, 2, 1.
  EXPECT_EQ(counter, 1);  // 1985
}

}  // namespace
