#pragma once
// Builds the year grid and runs the views over it: pager, main menu, month detail.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "console/console.hpp"

class FileLayer;

// Lays year out into grid (years outside 1985-2985 become 1992): the weekday of
// every day is stepped, never computed. Clears the screen once per quarter.
void build_year_grid(Console& console, std::int16_t year, YearGrid& grid);

// Returns the scan code the views were left with: 0 (Esc), 50 (M) or 45 (X).
int run_year_views(Console& console, FileLayer& files, std::int16_t year);
