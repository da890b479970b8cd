#pragma once
// The calendar command's page: months side by side as cal -y lays them out
// (Sunday first, as the calendar's pages), the days that hold notes marked, and
// each marked day's first note line below its month or in a list at the end.

#include <ostream>
#include <vector>

#include "notes_tool/day_notes.hpp"

// A day of the civil calendar; month 1-12.
struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// A run of whole months: months of them, from first_month (1-12) of first_year.
struct MonthRange {
  int first_year = 0;
  int first_month = 1;
  int months = 12;
};

struct OverviewStyle {
  // Bold reverse video for days with notes and reverse video for today, as a
  // terminal shows them; otherwise brackets around the days with notes and no
  // mark for today, as cal leaves it unmarked in a file.
  bool colour = false;
  int width = 80;           // the columns to fill: one to twelve months across
  bool list_below = false;  // the note lines in one list after the months
};

// The months across that fit width: 12, 6, 4, 3, 2 or 1, so that a year fills
// whole rows.
int overview_months_across(int width);

// Writes the months of range; notes holds the years of range in order, today
// is marked when it is shown.
void write_year_overview(std::ostream& out, const MonthRange& range,
                         const std::vector<YearNotes>& notes, const CivilDate& today,
                         const OverviewStyle& style);
