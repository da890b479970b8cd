#pragma once
// The outcome of an operation on the note files, the same for the calendar's
// store and for the read-only scanner: ok, or what failed on which file and the
// errno it gave. Each caller decides how to tell the user.

#include <cstdint>

// What went wrong.
enum class StoreFailure : std::uint8_t {
  none,
  open,        // opening an existing file failed
  create,      // creating a missing file failed
  read,        // a read failed or brought less than a whole record
  write,       // a write failed
  seek,        // the file's length could not be taken
  flush,       // what was written could not be put on the disk
  bad_offset,  // an index entry names no whole note of "notes.d$t"
  bad_link,    // a next_note names no whole note after the note holding it
  in_use,      // another copy of the program holds the notes
  too_large,   // "notes.d$t" has no room left for a 32-bit note offset
  removed,     // the file lost its name while open (removed, renamed, replaced):
               // what was saved is not where the name leads
};

struct StoreStatus {
  StoreFailure failure = StoreFailure::none;
  const char* file_name = nullptr;
  int error = 0;
  bool ok() const { return failure == StoreFailure::none; }
};

// What was being done, as a line on standard error says it after "cannot":
// "open", "read the length of", ...
const char* failed_action(StoreFailure failure);
