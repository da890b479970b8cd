// Finding the year's index record, the day's first note, and storing the first
// note of a new day.

#include <cerrno>

#include "notes/note_store.hpp"
#include "notes/note_store_io.hpp"

StoreStatus find_year_record(NoteStore& store, std::int16_t key_year, bool& found) {
  found = false;
  // Only whole records are looked at; a record the length promises but a read
  // does not bring is a failure, not the end, or a later append could land on it.
  const std::int64_t whole = store.index_bytes / INDEX_BYTES;
  IndexRecordBytes bytes;
  for (std::int64_t k = 0; k < whole; ++k) {
    std::size_t got = 0;
    const int err = store.files.read_at(store.index_handle, k * INDEX_BYTES, bytes.data(),
                                        bytes.size(), got);
    if (err != 0) return {StoreFailure::read, INDEX_FILE_NAME, err};
    if (got != bytes.size()) return {StoreFailure::read, INDEX_FILE_NAME, EIO};
    if (decode_index_year(bytes) == key_year) {
      store.index_record = decode_index_record(bytes);
      store.index_position = k * INDEX_BYTES;
      found = true;
      return {};
    }
  }
  store.index_position = whole * INDEX_BYTES;
  store.index_record = NoteIndexRecord{};
  store.index_record.year = key_year;
  store.index_record.note_offsets.fill(NO_NOTE);
  return {};
}

StoreStatus load_first_note(NoteStore& store, bool year_found, int month, int slot) {
  store.link_from = -1;
  const std::int32_t first = year_found ? store.index_record.entry(month, slot) : NO_NOTE;
  if (first != NO_NOTE) {
    if (!whole_note_at(store, first)) return {StoreFailure::bad_offset, INDEX_FILE_NAME, 0};
    const StoreStatus read = read_note_at(store, first, store.note);
    if (!read.ok()) return read;
    store.current_note = first;
    store.new_day = false;
    return {};
  }
  store.new_day = true;
  return note_append_offset(store, store.current_note);
}

StoreStatus store_first_note(NoteStore& store, const NoteKey& key, int slot) {
  // The note goes to disk before the entry that points to it.
  const StoreStatus note = write_note_at(store, store.current_note, store.note);
  if (!note.ok()) return note;
  store.index_record.year = key.year;
  store.index_record.entry(key.month, slot) = store.current_note;
  return write_index_record(store);
}
