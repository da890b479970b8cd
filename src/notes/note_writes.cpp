#include "notes/note_writes.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include "notes/note_store_io.hpp"

namespace {

// Opens name, or creates it when it does not exist; a create that finds the
// file made meanwhile by another program opens that one.
StoreStatus open_or_create(NoteStore& store, const char* name, int& handle) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int opened = store.files.open_existing(name, handle);
    if (opened == 0) return {};
    handle = -1;
    if (opened != ENOENT) return {StoreFailure::open, name, opened};
    const int created = store.files.create_new(name, handle);
    if (created == 0) return {};
    handle = -1;
    if (created != EEXIST) return {StoreFailure::create, name, created};
  }
  return {StoreFailure::open, name, EEXIST};
}

StoreStatus lock_with_wait(NoteStore& store, int wait_ms) {
  using clock = std::chrono::steady_clock;
  const auto give_up_at = clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const int locked = store.files.try_lock(store.index_handle);
    // A file system without locks still gets its notes, as in the calendar.
    if (locked != EWOULDBLOCK && locked != EAGAIN) return {};
    if (clock::now() >= give_up_at) return {StoreFailure::in_use, INDEX_FILE_NAME, locked};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

StoreStatus failed(NoteStore& store, const StoreStatus& status) {
  close_note_files(store);
  return status;
}

bool blank(char c) { return c == ' ' || c == '\0'; }

}  // namespace

StoreStatus open_notes_for_writing(NoteStore& store, int wait_ms) {
  if (StoreStatus s = open_or_create(store, INDEX_FILE_NAME, store.index_handle); !s.ok())
    return failed(store, s);
  if (StoreStatus s = lock_with_wait(store, wait_ms); !s.ok()) return failed(store, s);
  if (StoreStatus s = open_or_create(store, NOTES_FILE_NAME, store.notes_handle); !s.ok())
    return failed(store, s);
  if (int err = store.files.file_size(store.index_handle, store.index_bytes); err != 0)
    return failed(store, {StoreFailure::seek, INDEX_FILE_NAME, err});
  if (int err = store.files.file_size(store.notes_handle, store.notes_bytes); err != 0)
    return failed(store, {StoreFailure::seek, NOTES_FILE_NAME, err});
  return {};
}

namespace {

// After a failed append: whether the pointer to the new note is on disk all
// the same (a write can fail after putting some of its bytes down, and the
// note itself was whole and flushed before it).
bool pointer_landed(NoteStore& store, bool new_day, std::int32_t from, int month, int slot,
                    std::int32_t offset) {
  if (new_day) {
    IndexRecordBytes bytes;
    std::size_t got = 0;
    if (store.files.read_at(store.index_handle, store.index_position, bytes.data(), bytes.size(),
                            got) != 0 ||
        got != bytes.size())
      return false;
    return decode_index_record(bytes).entry(month, slot) == offset;
  }
  NoteRecord last;
  return read_note_at(store, from, last).ok() && last.next_note == offset;
}

// Takes away what a failed append left past the ends of the last whole records,
// so that the files hold whole records only, each reachable, as before it.
void cut_back(NoteStore& store, std::int64_t notes_end, std::int64_t index_end) {
  const struct {
    int handle;
    std::int64_t end;
    std::int64_t& bytes;
  } files[] = {{store.notes_handle, notes_end, store.notes_bytes},
               {store.index_handle, index_end, store.index_bytes}};
  for (const auto& file : files) {
    // A failed write may have put bytes down that the store did not count.
    std::int64_t size = 0;
    if (store.files.file_size(file.handle, size) != 0 || size <= file.end) continue;
    if (store.files.truncate(file.handle, file.end) == 0 && store.files.sync(file.handle) == 0)
      file.bytes = file.end;
  }
}

}  // namespace

StoreStatus append_day_note(NoteStore& store, std::int16_t year, int month, int slot,
                            const NoteRecord& note, std::int32_t& offset) {
  bool found = false;
  if (StoreStatus s = find_year_record(store, year, found); !s.ok()) return s;
  if (StoreStatus s = load_first_note(store, found, month, slot); !s.ok()) return s;
  const bool new_day = store.new_day;
  // A damaged chain is left as it is: the calendar would cut it at the bad
  // link, and that choice is the user's, made in the calendar or with check.
  if (!new_day) {
    if (StoreStatus s = link_new_note(store); !s.ok()) {
      store.link_from = -1;
      return s;
    }
  }
  const std::int32_t from = store.link_from;
  const std::int64_t index_before = store.index_bytes;
  store.note = note;
  store.note.next_note = 0;
  offset = store.current_note;
  // A torn record that ends a file is written over: nothing points to it.
  const StoreStatus status =
      new_day ? store_first_note(store, NoteKey{year, 0, static_cast<std::int8_t>(month)}, slot)
              : write_note(store);
  store.link_from = -1;
  if (status.ok()) return status;
  if (status.failure == StoreFailure::write || status.failure == StoreFailure::flush) {
    if (pointer_landed(store, new_day, from, month, slot, offset)) return {};
  }
  cut_back(store, offset, found ? index_before : store.index_position);
  return status;
}

StoreStatus rewrite_note_in_place(NoteStore& store, std::int32_t offset, const NoteRecord& note) {
  if (!whole_note_at(store, offset)) return {StoreFailure::bad_offset, NOTES_FILE_NAME, 0};
  NoteRecord stored;
  if (StoreStatus s = read_note_at(store, offset, stored); !s.ok()) return s;
  stored.hour_text = note.hour_text;
  stored.minute_text = note.minute_text;
  stored.lines = note.lines;
  return write_note_at(store, offset, stored);
}

StoreStatus empty_note_in_place(NoteStore& store, std::int32_t offset) {
  NoteRecord empty;
  empty.hour_text = {' ', ' '};
  empty.minute_text = {' ', ' '};
  empty.lines.fill('\0');
  return rewrite_note_in_place(store, offset, empty);
}

bool note_is_empty(const NoteRecord& note) {
  for (char c : note.hour_text)
    if (!blank(c)) return false;
  for (char c : note.minute_text)
    if (!blank(c)) return false;
  for (char c : note.lines)
    if (!blank(c)) return false;
  return true;
}

StoreStatus cut_unlinked_last_note(NoteStore& store, std::int32_t offset, NoteRecord& note) {
  if (!whole_note_at(store, offset) || offset + NOTE_BYTES != store.notes_bytes)
    return {StoreFailure::bad_offset, NOTES_FILE_NAME, 0};
  if (StoreStatus s = read_note_at(store, offset, note); !s.ok()) return s;
  if (int err = store.files.truncate(store.notes_handle, offset); err != 0)
    return {StoreFailure::write, NOTES_FILE_NAME, err};
  store.notes_bytes = offset;
  if (int err = store.files.sync(store.notes_handle); err != 0)
    return {StoreFailure::flush, NOTES_FILE_NAME, err};
  return {};
}
