#pragma once
// Lays a year out into the grid the views show.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "calendar/year_range.hpp"

// Called before each of the year's four quarters is laid out (the views clear
// the screen there), with the context given to the build.
using QuarterStart = void (*)(void* context);

// Lays year out into grid (years outside 1985-2985 become 1992): the weekday of
// every day is stepped, never computed. before_quarter, when given, is called
// with context before each quarter.
void build_year_grid(std::int16_t year, YearGrid& grid, QuarterStart before_quarter = nullptr,
                     void* context = nullptr);
