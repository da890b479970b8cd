#pragma once
// Drawing one page of the pager: six months of the grid in two bands.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "console/console.hpp"

inline constexpr int PAGER_YEAR_ROW = 11;

// Clears the screen blank on blue and draws months page_start to page_start + 5:
// names, weekday headers, every day cell in its day_attr, and the year of row 0.
void draw_pager_page(Console& console, const YearGrid& grid, std::int16_t page_start);
