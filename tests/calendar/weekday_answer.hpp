#pragma once
// Asking the weekday functions the way the year driver does, and the true
// calendar's answer to compare with.

#include <chrono>
#include <cstdint>

#include "calendar/weekday.hpp"

struct WeekdayAnswer {
  char letter = '?';
  std::int16_t counter = -1;
  std::int16_t year_length = -1;  // stays -1 when the call was a lookup
};

// Asks the function the driver would use for year, with the counter set to
// LEAP_MARK first, as the driver sets it.
inline WeekdayAnswer ask_weekday(std::int16_t year, std::int16_t day_of_year) {
  WeekdayAnswer a;
  a.counter = LEAP_MARK;
  if (year < BASE_YEAR)
    weekday_letter_backward(year, day_of_year, a.counter, a.year_length, a.letter);
  else
    weekday_letter_forward(year, day_of_year, a.counter, a.year_length, a.letter);
  return a;
}

// The letter of day_of_year of year on the Gregorian calendar, from <chrono>.
inline char chrono_letter(int year, int day_of_year) {
  using namespace std::chrono;
  const sys_days day = sys_days{std::chrono::year{year} / 1 / 1} + days{day_of_year - 1};
  return "UMEWRFA"[weekday{day}.c_encoding()];
}
