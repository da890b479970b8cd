#pragma once
// Every note of the two files in date order, as the calendar would reach it:
// the first index record of each year, each day's chain from its first note.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "notes/note_format.hpp"
#include "notes/note_scan.hpp"
#include "notes_tool/fd_output.hpp"
#include "notes_tool/tool_options.hpp"

inline constexpr const char* TOOL_NAME = "perpcal-notes";

// A listing spread over threads: at most this many threads (the calling one,
// which writes, among them), parts of whole days of about this many notes, at
// most two parts per thread formatted and not yet written. Below
// LISTING_MIN_NOTES notes, starting threads costs more than they save.
inline constexpr unsigned LISTING_THREAD_CAP = 6;
// For a sink that writes several times as many bytes a note as a list does (an
// export): its writes bound it, and more threads making parts only slow them.
inline constexpr unsigned LISTING_WIDE_THREAD_CAP = 4;
inline constexpr std::size_t LISTING_PART_NOTES = 2048;
inline constexpr std::size_t LISTING_MIN_NOTES = 40000;
// The most notes a part made by a thread holds; a part with more is listed by
// the writing thread in its place, as on one thread.
constexpr std::size_t listing_part_room(std::size_t part_notes) { return 2 * part_notes + 24; }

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
  // Whether the sink writes several times as many bytes a note as a list does.
  virtual bool writes_wide() const { return false; }

  // A long listing may be cut into parts that threads format at once. A sink
  // that can take part in that gives a sink of its own kind that writes what
  // it would write for a part's notes into part instead; null (the default)
  // keeps the listing on one thread. The part's notes come as they would to
  // this sink, but from the part's first note on.
  virtual std::unique_ptr<NoteSink> part_sink(OutputBlock& /*part*/) const { return nullptr; }
  // Called on a part sink after its part's last note: what it still holds
  // back goes into its block.
  virtual void end_part() {}
  // Puts out the bytes a part sink of this sink made, parts in the listing's
  // order, so that the whole is what this sink would have written for their
  // notes; false when the output takes no more.
  virtual bool put_part(std::string_view /*bytes*/) { return false; }
  // Puts out all it holds back, through to the file its stream writes to:
  // before a warning, so that wherever standard output and standard error
  // both go, the warning stands after the notes listed before it, however
  // the listing was spread.
  virtual void flush() {}
};

struct ListingResult {
  StoreStatus status;     // a read that failed outright
  bool damaged = false;  // something was skipped; a warning said what
  std::int64_t notes = 0;  // handed to the sink
  std::size_t parts = 0;   // parts formatted by threads at once; 0 on one thread
};

// How a listing may spread the formatting of its notes over threads beside
// the calling one, which writes the parts they made in order.
// The output, warnings and result are those of one thread. It spreads when
// the sink has a part form, the note file is held whole and there are at
// least min_notes notes; a part with a chain whose pointers the threads do
// not follow, a warning to say, or more than listing_part_room(part_notes)
// notes is listed in its turn as on one thread.
struct ListingThreads {
  // 0: one for each processor this process may run on, up to
  // LISTING_THREAD_CAP (LISTING_WIDE_THREAD_CAP for a sink that writes wide);
  // 1: one thread.
  unsigned threads = 0;
  std::size_t part_notes = LISTING_PART_NOTES;
  std::size_t min_notes = LISTING_MIN_NOTES;
};

// Hands every note that filter lets through to sink: years, months and days in
// order, a day's notes in chain order. Each problem met is one warning on err.
ListingResult list_notes(NoteScanFiles& files, const NoteFilter& filter, NoteSink& sink,
                         std::ostream& err, const ListingThreads& threads = {});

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
