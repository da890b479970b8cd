#pragma once
// Writes to the note files from outside the note screen (a command run from the
// shell), through the same store, the same write order and the same lock: the
// files are opened, or created when missing, and locked once for the whole
// command; every note is on disk before anything points to it; nothing is
// written through a pointer that does not name a whole note further on.

#include <cstdint>

#include "notes/note_store.hpp"

// How long a command waits for a note screen to be closed before it gives up.
inline constexpr int NOTES_LOCK_WAIT_MS = 3000;

// Opens both files for a command, creating a missing one, and takes the lock on
// "index.n$t", trying again for wait_ms while another program holds it (then
// in_use). On failure both files are closed again.
StoreStatus open_notes_for_writing(NoteStore& store, int wait_ms);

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
