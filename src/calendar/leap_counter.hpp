#pragma once
// The leap counter: a small value that travels with the weekday stepping from
// year to year and says whether the year reached has a 29 February.
//
// 1992 has LEAP_MARK. Each year one step further from 1992, in either direction,
// has the counter one lower; when it would reach 0 the year takes the leap slot
// of its four-year cycle and the count starts again from LEAP_MARK. A century
// year not divisible by 400 (2100, 2200, 2300, 2500, ...) takes the slot but is
// a common year: it holds SKIPPED_LEAP_MARK instead, and counting goes on from
// it exactly as from LEAP_MARK.

#include <cstdint>

inline constexpr std::int16_t BASE_YEAR = 1992;
inline constexpr std::int16_t LEAP_MARK = 4;          // a leap year: 366 days
inline constexpr std::int16_t SKIPPED_LEAP_MARK = 0;  // a leap slot the century rule skips
// Counters 1, 2 and 3 mark the common years between the leap slots.

// The counter of year, given the counter of its neighbour one step closer to 1992.
std::int16_t next_leap_counter(std::int16_t neighbour_counter, std::int16_t year);

// 366 for LEAP_MARK, 365 for every other counter.
constexpr std::int16_t leap_counter_year_length(std::int16_t counter) {
  return counter == LEAP_MARK ? 366 : 365;
}
