#pragma once
// One month of the detail view drawn as a full page of boxes.

#include "calendar/year_grid.hpp"
#include "console/console.hpp"

// Month names spelled out in spaced capitals, 17 characters and a zero byte each.
inline constexpr char SPACED_MONTH_NAMES[12][18] = {
    "J A N U A R Y    ", "F E B R U A R Y  ", "   M A R C H     ", "   A P R I L     ",
    "    M A Y        ", "    J U N E      ", "    J U L Y      ", "  A U G U S T    ",
    "S E P T E M B E R", "O C T O B E R    ", "N O V E M B E R  ", "D E C E M B E R  ",
};

// The full weekday names over the boxes; only the first 74 characters are shown.
inline constexpr char WEEKDAY_HEADER[] =
    "  sunday     monday    tuesday   wednesday  thursday    friday   saturday    ";

// Redraws the whole screen as month (0-11) of the grid's year: the frame, the
// month name, the weekday names, the year at both top corners, the day numbers.
void draw_month_page(Console& console, const YearGrid& grid, int month);
