/*
 * Moves single records between memory and the two files, and decides which note offsets may be
 * used. The offset checks rely on the cached notes_bytes, so that length must be set first; the
 * writes here raise it as the file grows.
 */
#include "notes/note_store_io.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "notes/note_pointer.hpp"

bool whole_note_at(const NoteStore& store, std::int64_t offset) {
  // An index entry has no holding note to lie past, so POINTER_FROM_INDEX takes the place of from.
  return judge_note_pointer(offset, POINTER_FROM_INDEX, store.notes_bytes) ==
         NotePointer::whole_note;
}

bool link_may_be_followed(const NoteStore& store, std::int32_t from, std::int32_t next) {
  return judge_note_pointer(next, from, store.notes_bytes) == NotePointer::whole_note;
}

StoreStatus note_append_offset(const NoteStore& store, std::int32_t& offset) {
  // Division drops a partial record: were a note 100 bytes, a length of 250 would give 200.
  const std::int64_t end = store.notes_bytes / NOTE_BYTES * NOTE_BYTES;
  // Only the start must fit 32 bits; the note's end is computed in 64.
  if (end > std::numeric_limits<std::int32_t>::max())
    return {StoreFailure::too_large, NOTES_FILE_NAME, EFBIG};
  offset = static_cast<std::int32_t>(end);
  return {};
}

StoreStatus read_note_at(NoteStore& store, std::int32_t offset, NoteRecord& note) {
  NoteRecordBytes bytes;
  std::size_t got = 0;
  const int err = store.files.read_at(store.notes_handle, offset, bytes.data(), bytes.size(), got);
  if (err != 0) return {StoreFailure::read, NOTES_FILE_NAME, err};
  // A short read brings no errno, so EIO is given; note stays unchanged.
  if (got != bytes.size()) return {StoreFailure::read, NOTES_FILE_NAME, EIO};
  note = decode_note_record(bytes);
  return {};
}

StoreStatus write_note_at(NoteStore& store, std::int32_t offset, const NoteRecord& note) {
  const NoteRecordBytes bytes = encode_note_record(note);
  int err = store.files.write_at(store.notes_handle, offset, bytes.data(), bytes.size());
  if (err != 0) return {StoreFailure::write, NOTES_FILE_NAME, err};
  // Raised before the flush, so a failed flush still leaves the written bytes counted; rewriting
  // an earlier note keeps the length.
  store.notes_bytes = std::max(store.notes_bytes, std::int64_t{offset} + NOTE_BYTES);
  err = store.files.sync(store.notes_handle);
  if (err != 0) return {StoreFailure::flush, NOTES_FILE_NAME, err};
  return {};
}

StoreStatus write_index_record(NoteStore& store) {
  const IndexRecordBytes bytes = encode_index_record(store.index_record);
  int err = store.files.write_at(store.index_handle, store.index_position, bytes.data(),
                                 bytes.size());
  if (err != 0) return {StoreFailure::write, INDEX_FILE_NAME, err};
  store.index_bytes = std::max(store.index_bytes, store.index_position + INDEX_BYTES);
  err = store.files.sync(store.index_handle);
  if (err != 0) return {StoreFailure::flush, INDEX_FILE_NAME, err};
  return {};
}
