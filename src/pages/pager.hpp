#pragma once
// The year half a year per page, three months side by side in two bands, with a
// day cursor that opens on today.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "console/console.hpp"

class FileLayer;

// page_start is 0 (January-June) or 6 (July-December) and keeps the page last
// drawn. Returns 0 for Esc, else the scan code (sign-widened) that answered the
// pager's prompt; never 22.
int show_three_month_pages(Console& console, FileLayer& files, YearGrid& grid,
                           std::int16_t& page_start, std::int16_t year);
