#pragma once
// Every note of the two files in date order, as the calendar would reach it:
// the first index record of each year, each day's chain from its first note.

#include <cstdint>
#include <ostream>
#include <string>

#include "notes/note_format.hpp"
#include "notes/note_scan.hpp"
#include "notes_tool/tool_options.hpp"

inline constexpr const char* TOOL_NAME = "perpcal-notes";

// One note with where it was found.
struct ListedNote {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31; 0 for a note on an empty cell, which has no day
  int slot = 0;
  std::int64_t position = 0;  // 0 for the day's first note, empty notes counted
  std::int32_t offset = 0;
  NoteRecord record;
  // The note's four lines as stored (NOTE_LINES_CHARS bytes, the same as
  // record.lines): in the file held in memory when the listing has it there,
  // which a sink reading a whole line at once reads best.
  const char* stored_lines = nullptr;
  const char* lines() const { return stored_lines ? stored_lines : record.lines.data(); }
};

// Receives the notes of list_notes one by one.
class NoteSink {
 public:
  virtual ~NoteSink() = default;
  virtual void note(const ListedNote& note) = 0;
  // Emptied notes (a blank time, no text) are left out unless the sink asks;
  // they keep their place in the day's numbering all the same.
  virtual bool wants_empty_notes() const { return false; }
  // Whether a note whose four stored lines (NOTE_LINES_CHARS bytes) are lines
  // may be one this sink takes. The listing hands the sink no note for which
  // this is false, and need not decode such a note at all.
  virtual bool may_take(const char* /*lines*/) const { return true; }
};

struct ListingResult {
  StoreStatus status;     // a read that failed outright
  bool damaged = false;  // something was skipped; a warning said what
  std::int64_t notes = 0;  // handed to the sink
};

// Hands every note that filter lets through to sink: years, months and days in
// order, a day's notes in chain order. Each problem met is one warning on err.
ListingResult list_notes(NoteScanFiles& files, const NoteFilter& filter, NoteSink& sink,
                         std::ostream& err);

// The months by name, as the calendar page, the planner and an export's
// comments write them.
inline constexpr const char* MONTH_FULL_NAMES[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// "1992-03-15", or "1992-03" for a note without a day.
std::string note_date_label(int year, int month, int day);
// The same appended to out.
void append_note_date_label(std::string& out, int year, int month, int day);

// The slot layout of a year, from the calendar's own grid.
void year_slots_of(int year, YearSlots& slots);

// One line saying why a chain walk stopped early, for warnings and reports.
std::string chain_end_text(const ChainWalk& walk, const NoteScanFiles& files);
