#pragma once
// The check of both note files: what a reader finds in them, kind by kind, read
// without changing a byte.

#include <cstdint>
#include <ostream>

#include "notes/note_scan.hpp"

// What check counts; the files are sound when every damage count is 0 (the
// harmless unreachable notes are not damage).
struct CheckCounts {
  std::int64_t index_bytes = 0;
  std::int64_t index_records = 0;
  std::int64_t years = 0;
  std::int64_t duplicate_years = 0;
  std::int64_t years_out_of_range = 0;
  std::int64_t index_trailing_bytes = 0;
  std::int64_t notes_bytes = 0;
  std::int64_t note_records = 0;
  std::int64_t reachable = 0;
  std::int64_t unreachable = 0;
  // Of the unreachable notes, those a save cut short leaves: not damage.
  std::int64_t harmless_unreachable = 0;
  std::int64_t reached_twice = 0;
  std::int64_t out_of_bounds = 0;
  std::int64_t off_boundary = 0;
  std::int64_t backwards = 0;
  std::int64_t loops = 0;
  std::int64_t entries_without_day = 0;
  std::int64_t notes_trailing_bytes = 0;
  bool sound() const;
};

// Walks both files, writes each problem found, the counts and a one-line summary
// to out; a read that fails is returned instead.
StoreStatus check_note_files(NoteScanFiles& files, CheckCounts& counts, std::ostream& out);
