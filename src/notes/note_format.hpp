#pragma once
// The two note files, byte for byte. All numbers are little-endian; there is no
// header, version or checksum. Records are encoded and decoded by hand here and
// nowhere else.
//
// "index.n$t": one NoteIndexRecord per year, in the order the years got their
// first note; the first record of a year counts.
//   offset  width  field
//   0       2      year          signed 16-bit
//   2       2016   note_offsets  12 x 42 signed 32-bit, month-major: month m,
//                                slot s at 2 + 4 * (42 * m + s); the offset in
//                                "notes.d$t" of the day's first note, or NO_NOTE
//
// "notes.d$t": NoteRecords, each appended at the file's end, chained per day.
//   offset  width  field
//   0       2      hour_text     as typed; two blanks when nothing was typed
//   2       2      minute_text
//   4       11     date_text     "MAR 15,1992" / "MAR  5,1992"
//   15      4      next_note     signed 32-bit offset of the day's next note; 0 = last
//   19      160    lines         four lines of 40; never-typed positions hold 0

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr const char* INDEX_FILE_NAME = "index.n$t";
inline constexpr const char* NOTES_FILE_NAME = "notes.d$t";

inline constexpr int NOTE_MONTHS = 12;
inline constexpr int NOTE_SLOTS = 42;
inline constexpr std::int32_t NO_NOTE = -1;

inline constexpr std::size_t INDEX_RECORD_SIZE = 2018;
inline constexpr std::size_t INDEX_YEAR_OFFSET = 0;
inline constexpr std::size_t INDEX_OFFSETS_OFFSET = 2;

inline constexpr std::size_t NOTE_RECORD_SIZE = 179;
inline constexpr std::size_t NOTE_HOUR_OFFSET = 0;
inline constexpr std::size_t NOTE_MINUTE_OFFSET = 2;
inline constexpr std::size_t NOTE_DATE_OFFSET = 4;
inline constexpr std::size_t NOTE_NEXT_OFFSET = 15;
inline constexpr std::size_t NOTE_LINES_OFFSET = 19;
inline constexpr std::size_t NOTE_DATE_CHARS = 11;
inline constexpr std::size_t NOTE_LINE_CHARS = 40;
inline constexpr std::size_t NOTE_LINES = 4;
inline constexpr std::size_t NOTE_LINES_CHARS = NOTE_LINE_CHARS * NOTE_LINES;

// The month in a note's date_text, and wherever a month is named the same way.
inline constexpr char MONTH_ABBREVIATIONS[NOTE_MONTHS][4] = {
    "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct NoteIndexRecord {
  std::int16_t year = 0;
  std::array<std::int32_t, NOTE_MONTHS * NOTE_SLOTS> note_offsets{};
  std::int32_t& entry(int month, int slot) { return note_offsets[month * NOTE_SLOTS + slot]; }
  std::int32_t entry(int month, int slot) const { return note_offsets[month * NOTE_SLOTS + slot]; }
};

struct NoteRecord {
  std::array<char, 2> hour_text{};
  std::array<char, 2> minute_text{};
  std::array<char, NOTE_DATE_CHARS> date_text{};
  std::int32_t next_note = 0;
  std::array<char, NOTE_LINES_CHARS> lines{};
};

using IndexRecordBytes = std::array<std::uint8_t, INDEX_RECORD_SIZE>;
using NoteRecordBytes = std::array<std::uint8_t, NOTE_RECORD_SIZE>;

IndexRecordBytes encode_index_record(const NoteIndexRecord& record);
NoteIndexRecord decode_index_record(const IndexRecordBytes& bytes);
// Only the year of an index record: a lookup checks it before decoding the rest.
std::int16_t decode_index_year(const IndexRecordBytes& bytes);
NoteRecordBytes encode_note_record(const NoteRecord& record);
NoteRecord decode_note_record(const NoteRecordBytes& bytes);
// The same from NOTE_RECORD_SIZE bytes in place, straight into record.
void decode_note_record(const std::uint8_t* bytes, NoteRecord& record);
// The next pointer of the stored note record at bytes, read without the rest:
// for a walk that follows the chains over many records.
inline std::int32_t stored_next_note(const std::uint8_t* bytes) {
  const std::uint8_t* p = bytes + NOTE_NEXT_OFFSET;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}
