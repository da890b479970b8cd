#pragma once
// One month per page in a large boxed view.

#include "calendar/year_grid.hpp"
#include "console/console.hpp"
#include "console/text_run.hpp"

class FileLayer;

// Shows months chosen by Space or function keys, then the main menu; returns the
// menu's choice (never 25: P starts another pass).
int show_month_detail(Console& console, FileLayer& files, const YearGrid& grid, MenuScreen menu);
