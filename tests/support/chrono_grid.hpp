#pragma once
// An independent layout of a year, from <chrono>: the reference that the stepped
// year grid is checked against, and a quick grid for screen tests.

#include "calendar/year_grid.hpp"

// The grid of the true (Gregorian) calendar for year: month in every row, year in
// row 0, day_text laid out week by week from Sunday, day_attr all zero.
YearGrid chrono_year_grid(int year);
