#pragma once
// The years the calendar shows, and the year it shows for any other.

#include <cstdint>

inline constexpr std::int16_t FIRST_YEAR = 1985;
inline constexpr std::int16_t LAST_YEAR = 2985;
// Shown instead of any year outside FIRST_YEAR to LAST_YEAR.
inline constexpr std::int16_t FALLBACK_YEAR = 1992;

// The year the views show for an entered year: itself when in range, else 1992.
constexpr std::int16_t shown_year(std::int16_t year) {
  return year < FIRST_YEAR || year > LAST_YEAR ? FALLBACK_YEAR : year;
}
