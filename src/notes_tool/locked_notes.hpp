#pragma once
// The note files held for one command that writes: both opened (a missing one
// created), the calendar's lock on "index.n$t" taken for as long as this lives,
// and the writes a command needs, each through the store's own record code in
// the store's order (a note on disk and flushed before anything points to it).

#include <cstdint>

#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "notes/note_store.hpp"

// How long a command waits for a calendar that has a note screen open.
inline constexpr int NOTES_LOCK_WAIT_MS = 3000;

class LockedNotes {
 public:
  explicit LockedNotes(FileLayer& files) : store_(files) {}

  // Opens or creates both files and takes the lock, waiting up to wait_ms;
  // in_use when the lock stays taken.
  StoreStatus open(int wait_ms);
  // Adds note after the last note of the day in slot of month (0-11) of year;
  // offset receives where it went.
  StoreStatus append(std::int16_t year, int month, int slot, const NoteRecord& note,
                     std::int32_t& offset);
  // Writes note over the note at offset, keeping that note's link.
  StoreStatus rewrite(std::int32_t offset, const NoteRecord& note);
  // Empties the note at offset in place: a blank time and lines of 0, its date
  // and link kept, so that every walk over the day still passes it.
  StoreStatus empty(std::int32_t offset);

 private:
  StoreStatus read_whole(std::int32_t offset, NoteRecord& note);
  NoteStore store_;
};
