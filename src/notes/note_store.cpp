#include "notes/note_store.hpp"

#include <cerrno>

namespace {

// Opens name, or creates it after reporting the failed open when it does not
// exist, or opens it after all when it appeared meanwhile. A name that exists but cannot be opened is left alone. handle stays -1
// when neither worked; every failure has been reported.
void open_or_create(NoteStore& store, StoreReporter& reporter, const char* name, int& handle) {
  const int opened = store.files.open_existing(name, handle);
  if (opened == 0) return;
  handle = -1;
  reporter.report({StoreFailure::open, name, opened});
  if (opened != ENOENT) return;
  const int created = store.files.create_new(name, handle);
  if (created == 0) return;
  handle = -1;
  // Another copy started at the same moment made the file in between: use it.
  if (created == EEXIST && store.files.open_existing(name, handle) == 0) return;
  handle = -1;
  reporter.report({StoreFailure::create, name, created});
}

bool give_up(NoteStore& store) {
  close_note_files(store);
  return false;
}

}  // namespace

NoteStore::~NoteStore() { close_note_files(*this); }

int find_day_slot(const YearGrid& grid, const char (&day_text)[2]) {
  const auto& january = grid.rows[0].day_text;
  for (int slot = 0; slot < NOTE_SLOTS; ++slot)
    if (january[2 * slot] == day_text[0] && january[2 * slot + 1] == day_text[1]) return slot;
  return NO_DAY_SLOT;
}

bool open_note_files(NoteStore& store, StoreReporter& reporter) {
  open_or_create(store, reporter, INDEX_FILE_NAME, store.index_handle);
  // Without the index the note file is still opened or created, so that the
  // user hears about both files at once; nothing is read or written in it.
  if (store.index_handle < 0) {
    open_or_create(store, reporter, NOTES_FILE_NAME, store.notes_handle);
    return give_up(store);
  }
  // The lock lives as long as the index is open. A file system without locks
  // still gets its notes; only a lock held elsewhere stops this visit.
  int locked = store.files.try_lock(store.index_handle);
  // An index that a refused perpcal-notes made and took away again between the
  // open and the lock is no file at all now: the name is opened again, as
  // often as the commands that do so follow each other, up to a few times.
  for (int opened = 1; locked == 0 && store.files.unnamed(store.index_handle); ++opened) {
    store.files.close(store.index_handle);
    store.index_handle = -1;
    if (opened == 3) {
      reporter.report({StoreFailure::removed, INDEX_FILE_NAME, ENOENT});
      return give_up(store);
    }
    open_or_create(store, reporter, INDEX_FILE_NAME, store.index_handle);
    if (store.index_handle < 0) return give_up(store);
    locked = store.files.try_lock(store.index_handle);
  }
  if (locked == EWOULDBLOCK || locked == EAGAIN) {
    reporter.report({StoreFailure::in_use, INDEX_FILE_NAME, locked});
    return give_up(store);
  }
  open_or_create(store, reporter, NOTES_FILE_NAME, store.notes_handle);
  if (store.notes_handle < 0) return give_up(store);
  int err = store.files.file_size(store.index_handle, store.index_bytes);
  if (err != 0) {
    reporter.report({StoreFailure::seek, INDEX_FILE_NAME, err});
    return give_up(store);
  }
  err = store.files.file_size(store.notes_handle, store.notes_bytes);
  if (err != 0) {
    reporter.report({StoreFailure::seek, NOTES_FILE_NAME, err});
    return give_up(store);
  }
  return true;
}

StoreStatus check_files_named(NoteStore& store) {
  if (store.index_handle >= 0 && !store.files.still_named(INDEX_FILE_NAME, store.index_handle))
    return {StoreFailure::removed, INDEX_FILE_NAME, ENOENT};
  if (store.notes_handle >= 0 && !store.files.still_named(NOTES_FILE_NAME, store.notes_handle))
    return {StoreFailure::removed, NOTES_FILE_NAME, ENOENT};
  return {};
}

void close_note_files(NoteStore& store) {
  store.files.close(store.index_handle);
  store.index_handle = -1;
  store.files.close(store.notes_handle);
  store.notes_handle = -1;
}
