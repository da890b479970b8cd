#pragma once
// Builds the year grid and runs the views over it: pager, main menu, month detail.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "console/console.hpp"

class FileLayer;

inline constexpr std::int16_t FIRST_YEAR = 1985;
inline constexpr std::int16_t LAST_YEAR = 2985;
// Shown instead of any year outside FIRST_YEAR to LAST_YEAR.
inline constexpr std::int16_t FALLBACK_YEAR = 1992;

// The year the views show for an entered year: itself when in range, else 1992.
std::int16_t shown_year(std::int16_t year);

// Lays year out into grid (years outside 1985-2985 become 1992): the weekday of
// every day is stepped, never computed. Clears the screen once per quarter.
void build_year_grid(Console& console, std::int16_t year, YearGrid& grid);

// The same build with the clear before each quarter done by clear_quarter(console),
// so that a test can watch the build's screen work.
void build_year_grid(Console& console, std::int16_t year, YearGrid& grid,
                     void (*clear_quarter)(Console&));

// Returns the scan code the views were left with: 0 (Esc), 50 (M) or 45 (X).
int run_year_views(Console& console, FileLayer& files, std::int16_t year);
