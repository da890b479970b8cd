#include "calendar/weekday.hpp"

#include "calendar/weekday_ring.hpp"

namespace {

// The only state that lives for the whole run, one cache per weekday function.
YearLetterCache backward_cache;
YearLetterCache forward_cache;

// The ring position of 31 December 1991, reached by stepping back from the known
// 1 January 1992.
std::int16_t start_position(std::int32_t& steps) {
  std::int16_t p = ring_position_of(BASE_YEAR_LETTER);
  for (int i = 0; i < BACKSTEP_SPAN - 1; ++i) p = ring_step_backward(p);
  steps += BACKSTEP_SPAN - 1;
  return p;
}

// From p, the position of the day before 1 January of year, records all of the
// year's letters (the recording is whole even when the question is about an
// early day, so that every later lookup of the year is right).
void record_year(YearLetterCache& cache, std::int16_t year, std::int16_t counter, std::int16_t p,
                 std::int32_t steps) {
  for (char& letter : cache.letters) {
    p = ring_step_forward(p);
    letter = WEEKDAY_RING[p];
  }
  cache.cached_year = year;
  cache.cached_counter = counter;
  cache.fill_steps = steps + YEAR_LETTER_DAYS;
}

void look_up(const YearLetterCache& cache, std::int16_t day_of_year, std::int16_t& counter,
             char& letter) {
  letter = cache.letters[day_of_year - 1];
  counter = cache.cached_counter;
}

}  // namespace

void weekday_letter_backward(std::int16_t year, std::int16_t day_of_year, std::int16_t& counter,
                             std::int16_t& year_length, char& letter) {
  if (year != backward_cache.cached_year) {
    std::int32_t steps = 0;
    std::int16_t p = start_position(steps);
    std::int16_t c = counter;
    std::int16_t length = leap_counter_year_length(c);
    // Each pass reaches the year before and crosses it backwards with its own
    // length, leaving p on 31 December of the year before that.
    for (std::int16_t j = BASE_YEAR; j > year;) {
      --j;
      c = next_leap_counter(c, j);
      length = leap_counter_year_length(c);
      for (int day = 0; day < length; ++day) p = ring_step_backward(p);
      steps += length;
    }
    record_year(backward_cache, year, c, p, steps);
    year_length = length;
  }
  look_up(backward_cache, day_of_year, counter, letter);
}

void weekday_letter_forward(std::int16_t year, std::int16_t day_of_year, std::int16_t& counter,
                            std::int16_t& year_length, char& letter) {
  if (year != forward_cache.cached_year) {
    std::int32_t steps = 0;
    std::int16_t p = start_position(steps);
    std::int16_t c = LEAP_MARK;
    std::int16_t length = leap_counter_year_length(c);
    // Each pass crosses year j with its own length, leaving p on its 31 December.
    for (std::int16_t j = BASE_YEAR; j < year;) {
      for (int day = 0; day < length; ++day) p = ring_step_forward(p);
      steps += length;
      ++j;
      c = next_leap_counter(c, j);
      length = leap_counter_year_length(c);
    }
    record_year(forward_cache, year, c, p, steps);
    year_length = length;
  }
  look_up(forward_cache, day_of_year, counter, letter);
}

const YearLetterCache& backward_letter_cache() { return backward_cache; }
const YearLetterCache& forward_letter_cache() { return forward_cache; }
