#pragma once
// The note store: the two note files opened for one visit of the note screen,
// the year's index record and one note in memory, and the operations the note
// screen performs on them in a fixed order (open, find the year, load the day's
// first note, then store a first note, link and write a new note, or walk the
// day's notes for update, and close).
//
// Three rules keep what is stored safe:
// - a file is created only when it does not exist, never truncated;
// - a record is written and flushed before any pointer to it (index entry or
//   next_note) is written;
// - a pointer read from a file is followed only when it names a whole note
//   inside "notes.d$t" and, for next_note, lies past the note that holds it.
//   Every link the store writes points forward, so this also ends every loop.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "notes/note_key.hpp"
#include "notes/note_status.hpp"

// find_day_slot's answer when the text is in none of January's cells.
inline constexpr int NO_DAY_SLOT = -1;

// Hears each failure of an operation that can meet more than one (opening both
// files), at the moment it happens, before the operation goes on; the screens
// show them.
class StoreReporter {
 public:
  virtual void report(const StoreStatus& status) = 0;

 protected:
  ~StoreReporter() = default;
};

// The working state of one visit: both files, the year's index record, the note
// in hand and where things lie. Destruction closes both files, so they close
// on every way out, a key read that ends the run included.
struct NoteStore {
  explicit NoteStore(FileLayer& file_layer) : files(file_layer) {}
  ~NoteStore();
  NoteStore(const NoteStore&) = delete;
  NoteStore& operator=(const NoteStore&) = delete;

  FileLayer& files;
  int index_handle = -1;
  int notes_handle = -1;
  NoteIndexRecord index_record;
  NoteRecord note;
  // Offset of the note in hand: the day's first note, the walk's current note,
  // or where a new note goes.
  std::int32_t current_note = 0;
  bool new_day = true;
  // Where the year's index record is rewritten, or a new one appended: the end
  // of the last whole record, so that a trailing part is replaced, never
  // followed by a record the lookup could not reach.
  std::int64_t index_position = 0;
  // Lengths of the files as last seen or written.
  std::int64_t index_bytes = 0;
  std::int64_t notes_bytes = 0;
  // A new note added to an existing day: the day's last note as read, and its
  // offset, relinked to the new note once that is on disk (-1: none pending).
  NoteRecord last_note;
  std::int32_t link_from = -1;
};

// The slot (0-41) of the first January cell showing day_text, or NO_DAY_SLOT.
int find_day_slot(const YearGrid& grid, const char (&day_text)[2]);

// Opens both files, creating a missing one after reporting that it could not be
// opened, then locks the index against a second copy; reports each failure.
// Returns whether both files are open and locked; otherwise both are closed.
bool open_note_files(NoteStore& store, StoreReporter& reporter);

// Looks up key_year's record from the start of the index; fills index_record
// with it, or with an empty record when the year has none. found tells which.
StoreStatus find_year_record(NoteStore& store, std::int16_t key_year, bool& found);

// Loads the day's first note (an existing day) or sets current_note to where a
// new note goes (a new day). A bad index entry fails, and nothing is loaded.
StoreStatus load_first_note(NoteStore& store, bool year_found, int month, int slot);

// Writes the filled note of a new day, then the index record that points to it.
StoreStatus store_first_note(NoteStore& store, const NoteKey& key, int slot);

// Walks the day's chain to its last note and makes current_note the place of a
// new note; note keeps the last note, for its date. Nothing is written yet. A
// bad link ends the walk there with bad_link: the new note is still added after
// the last note reached, whose bad link it replaces.
StoreStatus link_new_note(NoteStore& store);

// Writes note at current_note and flushes it; when a new note was prepared by
// link_new_note, then relinks the day's last note to it and flushes that.
StoreStatus write_note(NoteStore& store);

// Loads the day's next note into note; another is false at the day's end or
// when the current note's link is bad (then bad_link is returned).
StoreStatus advance_to_next_note(NoteStore& store, bool& another);

// After a save: fails with removed when either file's name no longer leads to
// it (the file removed, renamed or replaced, or its directory removed, while
// the note screen was open), the index first: what was saved there is not what
// the next start reads.
StoreStatus check_files_named(NoteStore& store);

// Closes the index, then the note file; a file not open is skipped.
void close_note_files(NoteStore& store);
