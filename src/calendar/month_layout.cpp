#include "calendar/month_layout.hpp"

#include "calendar/month_lengths.hpp"
#include "calendar/weekday.hpp"
#include "calendar/weekday_ring.hpp"

YearLayout lay_out_year(std::int16_t year) {
  const auto weekday_letter = year < BASE_YEAR ? weekday_letter_backward : weekday_letter_forward;
  // The first question steps to the year (or finds it cached) and hands back its
  // leap counter; every later one is a lookup.
  std::int16_t counter = LEAP_MARK;
  std::int16_t year_length = 366;
  char letter = ' ';
  weekday_letter(year, 1, counter, year_length, letter);

  YearLayout layout;
  MonthLengths lengths = MONTH_LENGTHS;
  for (std::int16_t q = 0; q < 12; q = static_cast<std::int16_t>(q + 3)) {
    for (std::int16_t k = 0; k < 3; ++k) {
      const auto first_day =
          static_cast<std::int16_t>(days_before_month(q, k, lengths, LEAP_MARK, counter) + 1);
      std::int16_t month_counter = LEAP_MARK;
      weekday_letter(year, first_day, month_counter, year_length, letter);
      MonthLayout& month = layout[q + k];
      month.first_weekday = static_cast<std::int8_t>(ring_position_of(letter) / 3);
      month.length = static_cast<std::int8_t>(lengths[q + k]);
    }
  }
  return layout;
}
