#pragma once
// The weekday letter of any day from 1985 to 2985. It is never computed by a
// formula: each function walks the weekday ring one day at a time from
// 1 January 1992 (a Wednesday) to the year asked for, records that whole year's
// letters in its own cache, and answers every later question about the same year
// by lookup. weekday_letter_backward serves 1985-1991, weekday_letter_forward
// 1992-2985, so a year on each side of 1992 can stay cached at once.

#include <array>
#include <cstdint>

#include "calendar/leap_counter.hpp"

// The stepping starts on the ring at 1 January 1992 and goes back
// BACKSTEP_SPAN - 1 = 183 days (26 weeks and a day) to 31 December 1991.
inline constexpr char BASE_YEAR_LETTER = 'W';
inline constexpr std::int16_t BACKSTEP_SPAN = 184;
inline constexpr int YEAR_LETTER_DAYS = 366;

// One weekday function's memory of the last year it stepped to.
struct YearLetterCache {
  std::int16_t cached_year = 0;     // 0: nothing cached yet
  std::int16_t cached_counter = 0;  // the leap counter of cached_year
  // letters[k - 1] is the letter of day k; in a common year letters[365] is the
  // letter of 1 January of the next year.
  std::array<char, YEAR_LETTER_DAYS> letters{};
  std::int32_t fill_steps = 0;  // single-day ring steps the last recording took
};

// Letter of day_of_year (1-366) of year (1985-1991). counter: on entry 1992's
// counter (LEAP_MARK), read only when year is not cached; on return year's leap
// counter. year_length gets year's length, but only when the year is stepped to.
void weekday_letter_backward(std::int16_t year, std::int16_t day_of_year, std::int16_t& counter,
                             std::int16_t& year_length, char& letter);

// Letter of day_of_year (1-366) of year (1992-2985). counter is not read; on
// return it holds year's leap counter. year_length as for the backward function.
void weekday_letter_forward(std::int16_t year, std::int16_t day_of_year, std::int16_t& counter,
                            std::int16_t& year_length, char& letter);

// The two caches, read-only, for tests and benchmarks that check what was stepped.
const YearLetterCache& backward_letter_cache();
const YearLetterCache& forward_letter_cache();
