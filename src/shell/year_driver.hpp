#pragma once
// Builds the year grid and runs the views over it: pager, main menu, month detail.

#include <cstdint>

#include "calendar/year_build.hpp"
#include "console/console.hpp"

class FileLayer;

// The year's build as the views run it: the screen is cleared once per quarter.
void build_year_grid(Console& console, std::int16_t year, YearGrid& grid);

// Returns the scan code the views were left with: 0 (Esc), 50 (M) or 45 (X).
int run_year_views(Console& console, FileLayer& files, std::int16_t year);
