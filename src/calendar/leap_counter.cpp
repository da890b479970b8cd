#include "calendar/leap_counter.hpp"

namespace {

// Gregorian: of the century years only those divisible by 400 keep their 29 February.
bool century_skips_leap(std::int16_t year) { return year % 100 == 0 && year % 400 != 0; }

}  // namespace

std::int16_t next_leap_counter(std::int16_t neighbour_counter, std::int16_t year) {
  const std::int16_t from = neighbour_counter == SKIPPED_LEAP_MARK ? LEAP_MARK : neighbour_counter;
  const auto c = static_cast<std::int16_t>(from - 1);
  if (c > 0) return c;
  return century_skips_leap(year) ? SKIPPED_LEAP_MARK : LEAP_MARK;
}
