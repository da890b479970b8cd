#pragma once
// When a pointer read from the note files may be followed: the one rule that
// every reader of the files applies (the calendar's store and perpcal-notes
// alike), so that what one reaches the other reaches too.

#include <cstdint>

// What a pointer names, checked in this order.
enum class NotePointer : std::uint8_t {
  whole_note,     // a whole note inside "notes.d$t": it may be followed
  out_of_bounds,  // before the file's start, or no whole note fits there
  backwards,      // a next_note not past the note that holds it
  off_boundary,   // into the middle of a record
};

// The holder of a pointer that is an index entry, not a note's next_note.
inline constexpr std::int64_t POINTER_FROM_INDEX = -1;

// Judges pointer, held by the index (from = POINTER_FROM_INDEX) or by the note
// at offset from, against a note file of notes_bytes. A next_note must point
// past its note: the store writes links only forwards, so every walk that keeps
// to this rule ends.
NotePointer judge_note_pointer(std::int64_t pointer, std::int64_t from, std::int64_t notes_bytes);
