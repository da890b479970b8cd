/*
 * Fills a fixed-width field with decimal digits, working from right to left.
 */
#include "calendar/number_format.hpp"

std::int16_t format_number(std::int32_t value, std::span<char, NUMBER_FIELD_CHARS> field) {
  for (char& c : field) c = ' ';
  std::int32_t n = value;
  for (int i = NUMBER_FIELD_CHARS - 1; i >= 0; --i) {
    const std::int32_t q = n / 10;
    // Tested after dividing, so 0 still gets its one digit.
    if (q == 0) {
      field[i] = static_cast<char>('0' + n);
      break;
    }
    field[i] = static_cast<char>('0' + (n - 10 * q));
    n = q;
  }
  return 0;
}
