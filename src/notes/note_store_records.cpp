// Finding the year's index record, the day's first note, and storing the first
// note of a new day.

#include <algorithm>
#include <array>
#include <cerrno>

#include "notes/note_store.hpp"
#include "notes/note_store_io.hpp"

StoreStatus find_year_record(NoteStore& store, std::int16_t key_year, bool& found) {
  found = false;
  // Only whole records are looked at; a record the length promises but a read
  // does not bring is a failure, not the end, or a later append could land on it.
  // They are read a block at a time, as the years of a long index are all looked
  // at: a read per record would cost more in calls than in bytes.
  constexpr std::int64_t BLOCK_RECORDS = 32;
  std::array<IndexRecordBytes, BLOCK_RECORDS> block;
  static_assert(sizeof block == BLOCK_RECORDS * INDEX_RECORD_SIZE, "records back to back");
  const std::int64_t whole = store.index_bytes / INDEX_BYTES;
  for (std::int64_t first = 0; first < whole; first += BLOCK_RECORDS) {
    const std::int64_t count = std::min(BLOCK_RECORDS, whole - first);
    const auto len = static_cast<std::size_t>(count * INDEX_BYTES);
    std::size_t got = 0;
    const int err =
        store.files.read_at(store.index_handle, first * INDEX_BYTES, block.data(), len, got);
    if (err != 0) return {StoreFailure::read, INDEX_FILE_NAME, err};
    if (got != len) return {StoreFailure::read, INDEX_FILE_NAME, EIO};
    for (std::int64_t k = 0; k < count; ++k) {
      const IndexRecordBytes& bytes = block[static_cast<std::size_t>(k)];
      if (decode_index_year(bytes) == key_year) {
        store.index_record = decode_index_record(bytes);
        store.index_position = (first + k) * INDEX_BYTES;
        found = true;
        return {};
      }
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
