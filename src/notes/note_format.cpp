/*
 * Converts index and note records to and from fixed-size byte arrays. Numbers are stored low byte
 * first at named offsets, so the stored form does not depend on the machine's byte order or struct
 * padding. Encoding and decoding must use the same offsets and widths.
 */
#include "notes/note_format.hpp"

#include <cstring>

namespace {

// For example, 1991 is 0x07C7 and is stored as C7 07; -1 becomes FF FF.
void put16(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

void put32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int16_t get16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t get32(const std::uint8_t* p) {
  std::uint32_t u = 0;
  // Widened to unsigned before the shift, since a top byte of 0x80 or more would not fit a signed
  // int.
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

IndexRecordBytes encode_index_record(const NoteIndexRecord& record) {
  // Starts zeroed, so bytes that no field covers have a fixed value.
  IndexRecordBytes bytes{};
  put16(&bytes[INDEX_YEAR_OFFSET], record.year);
  // Each offset takes four bytes, so entry 3 starts 12 bytes into the list.
  for (std::size_t i = 0; i < record.note_offsets.size(); ++i)
    put32(&bytes[INDEX_OFFSETS_OFFSET + 4 * i], record.note_offsets[i]);
  return bytes;
}

std::int16_t decode_index_year(const IndexRecordBytes& bytes) {
  return get16(&bytes[INDEX_YEAR_OFFSET]);
}

NoteIndexRecord decode_index_record(const IndexRecordBytes& bytes) {
  NoteIndexRecord record;
  record.year = get16(&bytes[INDEX_YEAR_OFFSET]);
  for (std::size_t i = 0; i < record.note_offsets.size(); ++i)
    record.note_offsets[i] = get32(&bytes[INDEX_OFFSETS_OFFSET + 4 * i]);
  return record;
}

NoteRecordBytes encode_note_record(const NoteRecord& record) {
  NoteRecordBytes bytes{};
  // Text fields are copied as raw characters, with no terminator added.
  std::memcpy(&bytes[NOTE_HOUR_OFFSET], record.hour_text.data(), 2);
  std::memcpy(&bytes[NOTE_MINUTE_OFFSET], record.minute_text.data(), 2);
  std::memcpy(&bytes[NOTE_DATE_OFFSET], record.date_text.data(), NOTE_DATE_CHARS);
  put32(&bytes[NOTE_NEXT_OFFSET], record.next_note);
  std::memcpy(&bytes[NOTE_LINES_OFFSET], record.lines.data(), NOTE_LINES_CHARS);
  return bytes;
}

NoteRecord decode_note_record(const NoteRecordBytes& bytes) {
  NoteRecord record;
  decode_note_record(bytes.data(), record);
  return record;
}

// Fills a record the caller owns; bytes must reach through the end of the lines field, as no
// length is checked.
void decode_note_record(const std::uint8_t* bytes, NoteRecord& record) {
  std::memcpy(record.hour_text.data(), &bytes[NOTE_HOUR_OFFSET], 2);
  std::memcpy(record.minute_text.data(), &bytes[NOTE_MINUTE_OFFSET], 2);
  std::memcpy(record.date_text.data(), &bytes[NOTE_DATE_OFFSET], NOTE_DATE_CHARS);
  record.next_note = stored_next_note(bytes);
  std::memcpy(record.lines.data(), &bytes[NOTE_LINES_OFFSET], NOTE_LINES_CHARS);
}
