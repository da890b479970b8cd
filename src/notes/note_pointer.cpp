/*
 * Judges a pointer by arithmetic alone, without reading the note it names.
 */
#include "notes/note_pointer.hpp"

#include "notes/note_format.hpp"

NotePointer judge_note_pointer(std::int64_t pointer, std::int64_t from, std::int64_t notes_bytes) {
  constexpr auto NOTE_BYTES = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
  if (pointer < 0 || pointer + NOTE_BYTES > notes_bytes) return NotePointer::out_of_bounds;
  // A next_note of 0 would also count as backwards, so callers must catch the chain's end first.
  if (from != POINTER_FROM_INDEX && pointer <= from) return NotePointer::backwards;
  if (pointer % NOTE_BYTES != 0) return NotePointer::off_boundary;
  return NotePointer::whole_note;
}
