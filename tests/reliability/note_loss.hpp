#pragma once
// Compares the notes found in the files with the notes stored before a visit of
// the note screen and after a complete visit: which were lost, which appeared
// from nowhere.

#include "reliability/note_files_check.hpp"
#include "reliability/note_session.hpp"

// The two note files of dir_fd, read back and checked.
inline NoteFilesReport read_back(int dir_fd) {
  return check_note_files(read_whole_file(dir_fd, INDEX_FILE_NAME),
                          read_whole_file(dir_fd, NOTES_FILE_NAME), january_cell_text);
}

// Whether a note with the same content as wanted is on the chain of the day at
// (year, month, slot).
inline bool has_note(const NoteFilesReport& report, int year, int month, int slot,
                     const NoteRecord& wanted) {
  const DayChain* found = find_day(report, year, month, slot);
  if (!found) return false;
  for (const NoteRecord& note : found->notes)
    if (same_note_content(note, wanted)) return true;
  return false;
}

// Notes of `before` missing from `now`; a note also counts as kept with the
// content a complete visit (`done`) gave the note at its place in the chain.
inline int notes_lost(const NoteFilesReport& before, const NoteFilesReport& done,
                      const NoteFilesReport& now) {
  int lost = 0;
  for (const DayChain& day : before.days) {
    const DayChain* done_day = find_day(done, day.year, day.month, day.slot);
    for (std::size_t i = 0; i < day.notes.size(); ++i) {
      const bool kept = has_note(now, day.year, day.month, day.slot, day.notes[i]);
      const bool rewritten = done_day && i < done_day->notes.size() &&
                             has_note(now, day.year, day.month, day.slot, done_day->notes[i]);
      if (!kept && !rewritten) ++lost;
    }
  }
  return lost;
}

// Notes on the chains now that are neither from before nor from a complete visit.
inline int notes_unknown(const NoteFilesReport& before, const NoteFilesReport& done,
                         const NoteFilesReport& now) {
  int unknown = 0;
  for (const DayChain& day : now.days)
    for (const NoteRecord& note : day.notes) {
      bool known = false;
      for (const NoteFilesReport* r : {&before, &done})
        known = known || has_note(*r, day.year, day.month, day.slot, note);
      unknown += known ? 0 : 1;
    }
  return unknown;
}

// The problems of a report, one per line, for an assertion message.
inline std::string problems_of(const NoteFilesReport& report) {
  std::string s;
  for (const std::string& p : report.problems) s += "\n  " + p;
  return s;
}
