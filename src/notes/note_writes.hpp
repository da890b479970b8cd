#pragma once
// Writes to the note files from outside the note screen (a command run from the
// shell), through the same store, the same write order and the same lock: the
// files are opened, or created when missing, and locked once for the whole
// command; every note is on disk before anything points to it; nothing is
// written through a pointer that does not name a whole note further on.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "notes/note_store.hpp"

// How long a command waits for a note screen to be closed before it gives up.
inline constexpr int NOTES_LOCK_WAIT_MS = 3000;

// Which note files a command made because they were missing and may take away
// again: none where no lock could be taken, since another program may have
// opened them.
struct MadeNoteFiles {
  bool index = false;
  bool notes = false;
};

// Opens both files for a command, creating a missing one, and takes the lock on
// "index.n$t", trying again for wait_ms while another program holds it (then
// in_use). made, when given, learns which files it created. On failure both
// files are closed again, and a file it created is taken away again unless
// another program holds the lock on it or no lock could be taken.
StoreStatus open_notes_for_writing(NoteStore& store, int wait_ms, MadeNoteFiles* made = nullptr);

// Takes away the files of made that are still empty, so that a command that
// stored nothing leaves the folder as it found it. Called with the files still
// open and locked; they stay open.
void remove_empty_made_files(NoteStore& store, const MadeNoteFiles& made);

// Appends note at the end of the chain of a day (year; month 0-11; slot 0-41):
// as the day's first note, the year's index record then pointing to it, or
// after the day's last note, which is then relinked. note's next_note is
// ignored. A day whose index entry or chain holds a bad pointer gets nothing
// (bad_offset, bad_link). offset receives where the note went.
StoreStatus append_day_note(NoteStore& store, std::int16_t year, int month, int slot,
                            const NoteRecord& note, std::int32_t& offset);

// Rewrites the note at offset with the time and lines of note; its date and its
// link to the day's next note stay as stored.
StoreStatus rewrite_note_in_place(NoteStore& store, std::int32_t offset, const NoteRecord& note);

// Empties the note at offset in place: a blank time and all four lines 0. The
// calendar walks every note of a chain, so a note is never unlinked.
StoreStatus empty_note_in_place(NoteStore& store, std::int32_t offset);

// Whether a note holds nothing: a blank time and no character on any line.
bool note_is_empty(const NoteRecord& note);

// Cuts "notes.d$t" back to offset when the note there is its last record: for
// a note that the caller knows nothing points to, the append of a command that
// died before writing the pointer. The note is read into note first.
StoreStatus cut_unlinked_last_note(NoteStore& store, std::int32_t offset, NoteRecord& note);

// Many notes appended at once with two rounds of flushes in all: every new note
// is written and flushed first, then every pointer to them (index entries, the
// relinked last notes of their days), then those are flushed. The order of
// the rule holds for each note; what a command of many notes saves is one
// flush per note and one per pointer.
struct GroupedNote {
  std::int16_t year = 0;
  int month = 0;  // 0-11
  int slot = 0;
  NoteRecord note;
  std::int32_t offset = -1;  // where it goes, once prepared; -1 when its day is damaged
  StoreStatus status;        // bad_offset or bad_link for a damaged day
};

struct NoteGroup {
  std::vector<GroupedNote> notes;
  // Filled by prepare_note_group.
  struct Day;
  struct Year;
  std::vector<Day> days;
  std::vector<Year> years;
  std::map<std::tuple<int, int, int>, std::size_t> day_index;  // (year, month, slot) -> day
  std::int32_t base = 0;
  std::int64_t index_end = 0;
  bool notes_written = false;  // set once the new notes are flushed
};

struct NoteGroup::Day {
  int year_index;
  int month, slot;
  bool new_day;
  std::int32_t last_offset;  // the day's last note before the group (existing days)
  NoteRecord last_note;
  std::int32_t first_new = -1;
  StoreStatus status;  // a bad pointer on the way: the day gets nothing
};

struct NoteGroup::Year {
  std::int16_t year;
  NoteIndexRecord record;
  std::int64_t position;
  bool found;  // the record is in the file already
  bool touched = false;
};

// Reads where each note goes: walks each day's chain once, gives every note of
// a sound day its offset (in the order given, from the end of the last whole
// note) and marks the notes of damaged days. Nothing is written.
StoreStatus prepare_note_group(NoteStore& store, NoteGroup& group);

// Writes a prepared group. A failure while the notes are written cuts the file
// back: none of them is stored. A failure while the pointers are written
// leaves some notes reached and others not; link_unreached_note finishes those.
StoreStatus write_note_group(NoteStore& store, NoteGroup& group);

// Makes the whole note at offset, on the day (year; month 0-11; slot), reachable
// when a write that was to point to it never happened: the day's last note (or
// its index entry) is pointed to it, as long as it lies past that last note.
// reached tells whether it is reachable now (already, or by this call).
StoreStatus link_unreached_note(NoteStore& store, std::int16_t year, int month, int slot,
                                std::int32_t offset, bool& reached);
