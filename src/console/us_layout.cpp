/*
 * Finds a character's key by its place in strings that list the keyboard rows in scan code order.
 */
#include "console/us_layout.hpp"

#include <cstring>

#include "console/keys.hpp"

std::uint8_t scan_of_us_char(std::uint8_t c) {
  static constexpr const char* ROWS[] = {
      "1234567890-=",  // scan 2..13
      "qwertyuiop[]",  // scan 16..27
      "asdfghjkl;'`",  // scan 30..41
      "\\zxcvbnm,./",  // scan 43..53
  };
  // Each string must match its unshifted row position by position, so that both characters of a
  // key give one code: 's' and 'S' are at index 1 of the third row, 30 + 1 = 31.
  static constexpr const char* SHIFTED[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                            "|ZXCVBNM<>?"};
  static constexpr int FIRST_SCAN[] = {2, 16, 30, 43};
  if (c == ' ') return scan::SPACE;
  // strchr would find each row's terminator for a 0 byte.
  if (c == 0) return TEXT_CHAR_SCAN;
  for (int row = 0; row < 4; ++row) {
    if (const char* p = std::strchr(ROWS[row], c))
      return static_cast<std::uint8_t>(FIRST_SCAN[row] + (p - ROWS[row]));
    if (const char* p = std::strchr(SHIFTED[row], c))
      return static_cast<std::uint8_t>(FIRST_SCAN[row] + (p - SHIFTED[row]));
  }
  return TEXT_CHAR_SCAN;
}
