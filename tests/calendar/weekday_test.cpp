#include "calendar/weekday.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/weekday_caches.hpp"
#include "weekday_answer.hpp"

namespace {

// The whole year is recorded whichever day was asked first, so a year first asked
// about its 1 January answers every later day from the cache correctly.
TEST(WeekdayTest, FirstQuestionRecordsTheWholeYear) {
  for (std::int16_t year : {1987, 1988, 2001, 2100}) {
    SCOPED_TRACE(year);
    ask_weekday(year, 1);
    for (std::int16_t day = 1; day <= 366; ++day) {
      const WeekdayAnswer a = ask_weekday(year, day);
      ASSERT_EQ(a.letter, chrono_letter(year, day)) << "day " << day;
      ASSERT_EQ(a.year_length, -1) << "day " << day << " was not a lookup";
    }
  }
}

TEST(WeekdayTest, SecondQuestionForTheSameYearIsALookup) {
  ask_weekday(2000, 1);
  const std::int32_t steps = forward_letter_cache().fill_steps;
  // On a lookup the counter comes from the cache and year_length is left alone.
  std::int16_t counter = 1;
  std::int16_t year_length = 7;
  char letter = '?';
  weekday_letter_forward(2000, 60, counter, year_length, letter);
  EXPECT_EQ(letter, 'E');
  EXPECT_EQ(counter, LEAP_MARK);
  EXPECT_EQ(year_length, 7);
  EXPECT_EQ(forward_letter_cache().fill_steps, steps);

  ask_weekday(1989, 1);
  counter = 2;  // would give wrong letters if it were stepped from
  year_length = 7;
  weekday_letter_backward(1989, 365, counter, year_length, letter);
  EXPECT_EQ(letter, chrono_letter(1989, 365));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(year_length, 7);
}

TEST(WeekdayTest, YearsOnBothSidesOfTheBaseStayCached) {
  ask_weekday(1990, 1);
  ask_weekday(2600, 1);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const WeekdayAnswer before = ask_weekday(1990, 100);
    const WeekdayAnswer after = ask_weekday(2600, 100);
    EXPECT_EQ(before.year_length, -1);
    EXPECT_EQ(after.year_length, -1);
    EXPECT_EQ(before.letter, chrono_letter(1990, 100));
    EXPECT_EQ(after.letter, chrono_letter(2600, 100));
    EXPECT_EQ(after.counter, SKIPPED_LEAP_MARK);
  }
}

TEST(WeekdayTest, YearsOnTheSameSideReplaceEachOther) {
  const std::int16_t years[] = {2000, 2001, 2000, 1986, 1985, 1986};
  evict_cached_year(2000);
  evict_cached_year(1986);
  for (std::int16_t year : years) {
    SCOPED_TRACE(year);
    const WeekdayAnswer a = ask_weekday(year, 32);
    EXPECT_NE(a.year_length, -1) << "stepped afresh";
    EXPECT_EQ(a.letter, chrono_letter(year, 32));
  }
}

// One single-day step per day from 31 December 1991 back to the start (183), then
// across the years in between, then the 366 days recorded.
TEST(WeekdayTest, SteppingCostsOneStepPerDay) {
  struct Cost {
    const char* name;
    std::int16_t year;
    std::int32_t steps;
  } const costs[] = {
      {"1992, the cheapest", 1992, 183 + 366},
      {"1991, one year back", 1991, 183 + 365 + 366},
      {"1985, 2556 days back", 1985, 183 + 2556 + 366},
      {"2985, 362687 days on", 2985, 183 + 362687 + 366},
  };
  for (const Cost& c : costs) {
    SCOPED_TRACE(c.name);
    evict_cached_year(c.year);
    ask_weekday(c.year, 1);
    const YearLetterCache& cache =
        c.year < BASE_YEAR ? backward_letter_cache() : forward_letter_cache();
    EXPECT_EQ(cache.cached_year, c.year);
    EXPECT_EQ(cache.fill_steps, c.steps);
  }
}

}  // namespace
