#pragma once
// The weekday caches as a year's first question meets them: the cache that
// serves the year holds some other year, so the next question about it steps
// there afresh. Done through the weekday functions themselves, by asking the
// same side's first or last year.

#include <cstdint>

#include "calendar/weekday.hpp"
#include "calendar/year_range.hpp"

inline void evict_cached_year(std::int16_t year) {
  const bool backward = year < BASE_YEAR;
  const YearLetterCache& cache = backward ? backward_letter_cache() : forward_letter_cache();
  if (cache.cached_year != year) return;
  std::int16_t counter = LEAP_MARK;
  std::int16_t year_length = 0;
  char letter = ' ';
  if (backward)
    weekday_letter_backward(year == FIRST_YEAR ? FIRST_YEAR + 1 : FIRST_YEAR, 1, counter,
                            year_length, letter);
  else
    weekday_letter_forward(year == LAST_YEAR ? LAST_YEAR - 1 : LAST_YEAR, 1, counter, year_length,
                           letter);
}
