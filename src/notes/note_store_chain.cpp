// A day's chain of notes: walking it for update, and adding a note at its end.

#include "notes/note_store.hpp"
#include "notes/note_store_io.hpp"

StoreStatus link_new_note(NoteStore& store) {
  store.link_from = -1;
  StoreStatus walked{};
  while (store.note.next_note != 0) {
    const std::int32_t next = store.note.next_note;
    if (!link_may_be_followed(store, store.current_note, next)) {
      // What lies behind a bad link was never reachable; the note holding it
      // becomes the day's last, and its link is replaced by the new note's.
      walked = {StoreFailure::bad_link, NOTES_FILE_NAME, 0};
      break;
    }
    const StoreStatus read = read_note_at(store, next, store.note);
    if (!read.ok()) return read;
    store.current_note = next;
  }
  std::int32_t append_at = 0;
  const StoreStatus room = note_append_offset(store, append_at);
  if (!room.ok()) return room;
  store.last_note = store.note;
  store.link_from = store.current_note;
  store.current_note = append_at;
  return walked;
}

StoreStatus write_note(NoteStore& store) {
  const StoreStatus written = write_note_at(store, store.current_note, store.note);
  if (!written.ok()) return written;
  if (store.link_from < 0) return {};
  // The new note is on disk: now the day's last note may point to it.
  store.last_note.next_note = store.current_note;
  const std::int32_t from = store.link_from;
  store.link_from = -1;
  return write_note_at(store, from, store.last_note);
}

StoreStatus advance_to_next_note(NoteStore& store, bool& another) {
  another = false;
  const std::int32_t next = store.note.next_note;
  if (next == 0) return {};
  if (!link_may_be_followed(store, store.current_note, next))
    return {StoreFailure::bad_link, NOTES_FILE_NAME, 0};
  const StoreStatus read = read_note_at(store, next, store.note);
  if (!read.ok()) return read;
  store.current_note = next;
  another = true;
  return {};
}
