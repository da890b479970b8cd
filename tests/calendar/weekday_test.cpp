#include "calendar/weekday.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

struct Answer {
  char letter = '?';
  std::int16_t counter = -1;
  std::int16_t year_length = -1;  // stays -1 when the call was a lookup
};

// Asks the weekday function the year driver would use, the way it asks.
Answer ask(std::int16_t year, std::int16_t day_of_year) {
  Answer a;
  a.counter = LEAP_MARK;
  if (year < BASE_YEAR)
    weekday_letter_backward(year, day_of_year, a.counter, a.year_length, a.letter);
  else
    weekday_letter_forward(year, day_of_year, a.counter, a.year_length, a.letter);
  return a;
}

// The letter of the true calendar, independently of the stepping.
char chrono_letter(int year, int day_of_year) {
  using namespace std::chrono;
  const sys_days day = sys_days{std::chrono::year{year} / 1 / 1} + days{day_of_year - 1};
  return "UMEWRFA"[weekday{day}.c_encoding()];
}

class WeekdayTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_weekday_caches_for_tests(); }
};

struct LetterCase {
  const char* name;
  std::int16_t year;
  std::int16_t day_of_year;
  char letter;
  std::int16_t counter;
  std::int16_t year_length;
};

// Each row is asked of empty caches, so every one steps from 1992.
TEST_F(WeekdayTest, LettersAndCountersOfGivenDays) {
  const LetterCase cases[] = {
      {"1992 starts on the base letter", 1992, 1, 'W', 4, 366},
      {"1992 ends on a Thursday", 1992, 366, 'R', 4, 366},
      {"1993 after a leap year", 1993, 1, 'F', 3, 365},
      {"1993 day 366 is 1 January 1994", 1993, 366, 'A', 3, 365},
      {"1996 leap", 1996, 1, 'M', 4, 366},
      {"2000 leap: divisible by 400", 2000, 1, 'A', 4, 366},
      {"2000 day 60 is 29 February", 2000, 60, 'E', 4, 366},
      {"1991 just before the base", 1991, 1, 'E', 3, 365},
      {"1991 day 365 is 31 December", 1991, 365, 'E', 3, 365},
      {"1991 day 366 is 1 January 1992", 1991, 366, 'W', 3, 365},
      {"1988 leap, stepped backwards", 1988, 1, 'F', 4, 366},
      {"1985 first year", 1985, 1, 'E', 1, 365},
      {"2100 century: no 29 February", 2100, 1, 'F', SKIPPED_LEAP_MARK, 365},
      {"2100 day 59 is 28 February", 2100, 59, 'U', SKIPPED_LEAP_MARK, 365},
      {"2100 day 60 is 1 March", 2100, 60, 'M', SKIPPED_LEAP_MARK, 365},
      {"2100 day 366 is 1 January 2101", 2100, 366, 'A', SKIPPED_LEAP_MARK, 365},
      {"2101 counts on from the skipped slot", 2101, 1, 'A', 3, 365},
      {"2104 leap again", 2104, 1, 'E', 4, 366},
      {"2200 century", 2200, 1, 'W', SKIPPED_LEAP_MARK, 365},
      {"2400 leap: divisible by 400", 2400, 1, 'A', 4, 366},
      {"2400 day 60 is 29 February", 2400, 60, 'E', 4, 366},
      {"2985 last year", 2985, 1, 'A', 3, 365},
      {"2985 day 365", 2985, 365, 'A', 3, 365},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_weekday_caches_for_tests();
    ASSERT_EQ(c.letter, chrono_letter(c.year, c.day_of_year))
        << "table row disagrees with <chrono>";
    const Answer a = ask(c.year, c.day_of_year);
    EXPECT_EQ(a.letter, c.letter);
    EXPECT_EQ(a.counter, c.counter);
    EXPECT_EQ(a.year_length, c.year_length);
  }
}

// The whole year is recorded whichever day was asked first, so a year first asked
// about its 1 January answers every later day from the cache correctly.
TEST_F(WeekdayTest, FirstQuestionRecordsTheWholeYear) {
  for (std::int16_t year : {1987, 1988, 2001, 2100}) {
    SCOPED_TRACE(year);
    ask(year, 1);
    for (std::int16_t day = 1; day <= 366; ++day) {
      const Answer a = ask(year, day);
      ASSERT_EQ(a.letter, chrono_letter(year, day)) << "day " << day;
      ASSERT_EQ(a.year_length, -1) << "day " << day << " was not a lookup";
    }
  }
}

TEST_F(WeekdayTest, SecondQuestionForTheSameYearIsALookup) {
  ask(2000, 1);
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

  ask(1989, 1);
  counter = 2;  // would give wrong letters if it were stepped from
  year_length = 7;
  weekday_letter_backward(1989, 365, counter, year_length, letter);
  EXPECT_EQ(letter, chrono_letter(1989, 365));
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(year_length, 7);
}

TEST_F(WeekdayTest, YearsOnBothSidesOfTheBaseStayCached) {
  ask(1990, 1);
  ask(2600, 1);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Answer before = ask(1990, 100);
    const Answer after = ask(2600, 100);
    EXPECT_EQ(before.year_length, -1);
    EXPECT_EQ(after.year_length, -1);
    EXPECT_EQ(before.letter, chrono_letter(1990, 100));
    EXPECT_EQ(after.letter, chrono_letter(2600, 100));
    EXPECT_EQ(after.counter, SKIPPED_LEAP_MARK);
  }
}

TEST_F(WeekdayTest, YearsOnTheSameSideReplaceEachOther) {
  const std::int16_t years[] = {2000, 2001, 2000, 1986, 1985, 1986};
  for (std::int16_t year : years) {
    SCOPED_TRACE(year);
    const Answer a = ask(year, 32);
    EXPECT_NE(a.year_length, -1) << "stepped afresh";
    EXPECT_EQ(a.letter, chrono_letter(year, 32));
  }
}

// One single-day step per day from 31 December 1991 back to the start (183), then
// across the years in between, then the 366 days recorded.
TEST_F(WeekdayTest, SteppingCostsOneStepPerDay) {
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
    ask(c.year, 1);
    const YearLetterCache& cache =
        c.year < BASE_YEAR ? backward_letter_cache() : forward_letter_cache();
    EXPECT_EQ(cache.cached_year, c.year);
    EXPECT_EQ(cache.fill_steps, c.steps);
  }
}

}  // namespace
