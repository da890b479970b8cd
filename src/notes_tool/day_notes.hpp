#pragma once
// The notes of whole years gathered day by day for the overviews: how many
// notes each day holds and the first few of them, exactly as list reaches them.
// Only the first few are kept, so a year of any size costs one pass and little
// memory.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "notes/note_scan.hpp"
#include "notes_tool/note_listing.hpp"

// One note as the overviews show it: its time as typed and its lines as UTF-8.
struct ShownNote {
  std::string time;
  std::array<std::string, NOTE_LINES> lines;
};

struct DayNotes {
  std::int64_t count = 0;
  std::vector<ShownNote> first;  // the first notes of the day, up to the kept number
};

// One year's notes; day 0 of a month holds its notes without a day.
struct YearNotes {
  int year = 0;
  std::array<std::array<DayNotes, 32>, NOTE_MONTHS> days;
  const DayNotes& at(int month, int day) const { return days[month - 1][day]; }  // month 1-12
};

// Gathers the notes of the years first_year to last_year, keeping up to keep
// notes per day. Warnings about damage go to err, as list gives them.
ListingResult gather_year_notes(NoteScanFiles& files, int first_year, int last_year,
                                std::size_t keep, std::vector<YearNotes>& years,
                                std::ostream& err);

// The first line of a note with text; its time when it has no text; else a
// stand-in that says it is empty.
std::string note_summary(const ShownNote& note);
