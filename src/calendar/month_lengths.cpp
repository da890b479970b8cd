/*
 * Adds up the lengths of the months before a month, correcting February first.
 */
#include "calendar/month_lengths.hpp"

std::int16_t days_before_month(std::int16_t first_month, std::int16_t k,
                               MonthLengths& month_lengths, std::int16_t leap_mark,
                               std::int16_t counter) {
  // February is set even when the next check returns 0.
  month_lengths[1] = leap_mark == counter ? 29 : 28;
  if (first_month != 0 && first_month != 3 && first_month != 6 && first_month != 9) return 0;
  const int month = first_month + k;
  std::int16_t days = 0;
  for (int m = 0; m < month && m < 12; ++m)
    days = static_cast<std::int16_t>(days + month_lengths[m]);
  return days;
}
