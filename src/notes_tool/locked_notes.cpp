/*
 * Keeps the two note files open for one writing command and makes its changes to them. open has to
 * succeed first: it deals with the lock on the index before it opens the notes file and measures
 * both, and the other methods work on the handles and sizes it leaves in store_. A change to an
 * existing note begins by reading the old record, so that its link to the next note survives.
 */
#include "notes_tool/locked_notes.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include "notes/note_store_io.hpp"

namespace {

StoreStatus open_or_create(FileLayer& files, const char* name, int& handle) {
  int err = files.open_existing(name, handle);
  if (err == ENOENT) {
    err = files.create_new(name, handle);
    // Another process made it in between: open what it made.
    if (err == EEXIST) err = files.open_existing(name, handle);
    if (err != 0) return {StoreFailure::create, name, err};
  }
  if (err != 0) return {StoreFailure::open, name, err};
  return {};
}

}  // namespace

StoreStatus LockedNotes::open(int wait_ms) {
  StoreStatus status = open_or_create(store_.files, INDEX_FILE_NAME, store_.index_handle);
  if (!status.ok()) return status;
  // The steady clock keeps a change of the system time from stretching or cutting the wait. The
  // deadline is looked at after a try, so a wait_ms of 0 still tries once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const int locked = store_.files.try_lock(store_.index_handle);
    if (locked != EWOULDBLOCK && locked != EAGAIN) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      close_note_files(store_);
      return {StoreFailure::in_use, INDEX_FILE_NAME, locked};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  status = open_or_create(store_.files, NOTES_FILE_NAME, store_.notes_handle);
  if (!status.ok()) return status;
  // Both sizes are taken after the wait, so they include what another process appended during it.
  if (int err = store_.files.file_size(store_.index_handle, store_.index_bytes); err != 0)
    return {StoreFailure::seek, INDEX_FILE_NAME, err};
  if (int err = store_.files.file_size(store_.notes_handle, store_.notes_bytes); err != 0)
    return {StoreFailure::seek, NOTES_FILE_NAME, err};
  return {};
}

StoreStatus LockedNotes::append(std::int16_t year, int month, int slot, const NoteRecord& note,
                                std::int32_t& offset) {
  bool found = false;
  StoreStatus status = find_year_record(store_, year, found);
  if (!status.ok()) return status;
  status = load_first_note(store_, found, month, slot);
  if (!status.ok()) return status;
  if (store_.new_day) {
    store_.note = note;
    // The new note ends its day's chain, so a link in the caller's copy is dropped; left in, it
    // would join the day to unrelated notes.
    store_.note.next_note = 0;
    NoteKey key;
    key.year = year;
    key.month = static_cast<std::int8_t>(month);
    status = store_first_note(store_, key, slot);
  } else {
    status = link_new_note(store_);
    // A bad link ends the chain where it stands; the note goes after it.
    if (!status.ok() && status.failure != StoreFailure::bad_link) return status;
    store_.note = note;
    store_.note.next_note = 0;
    status = write_note(store_);
  }
  if (status.ok()) offset = store_.current_note;
  return status;
}

StoreStatus LockedNotes::read_whole(std::int32_t offset, NoteRecord& note) {
  // An offset that whole_note_at rejects is refused here, before rewrite or empty can write to it.
  if (!whole_note_at(store_, offset)) return {StoreFailure::bad_offset, NOTES_FILE_NAME, 0};
  return read_note_at(store_, offset, note);
}

StoreStatus LockedNotes::rewrite(std::int32_t offset, const NoteRecord& note) {
  NoteRecord stored;
  const StoreStatus status = read_whole(offset, stored);
  if (!status.ok()) return status;
  NoteRecord updated = note;
  // With the caller's link instead, the notes after this one would drop out of the day's chain.
  updated.next_note = stored.next_note;
  return write_note_at(store_, offset, updated);
}

StoreStatus LockedNotes::empty(std::int32_t offset) {
  NoteRecord stored;
  const StoreStatus status = read_whole(offset, stored);
  if (!status.ok()) return status;
  stored.hour_text = {' ', ' '};
  stored.minute_text = {' ', ' '};
  stored.lines.fill(0);
  return write_note_at(store_, offset, stored);
}
