#pragma once
// Note files that already hold notes, for the tests of failing and damaged
// files: what was stored must still be there, byte for byte, afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes/note_test_fixture.hpp"

inline constexpr int JAN = 0, MAR = 2;

// Three notes on 15 March 1992 (at 0, 179, 358, chained in that order), one on
// 5 March (537), one on 1 January 1993 (716); the index holds 1992, then 1993.
class StoredNotes : public ::testing::Test {
 protected:
  static constexpr std::int32_t FIRST = 0, SECOND = 179, THIRD = 358, FIFTH = 537, NEW_YEAR = 716;
  static constexpr std::size_t NOTES_BYTES = 895, INDEX_BYTES = 4036;

  void SetUp() override {
    seed_note(dir, 1992, MAR, "15", "0900", {"first", "of the", "fifteenth", ""});
    seed_note(dir, 1992, MAR, "15", "1230", {"second", "", "", "last"}, true);
    seed_note(dir, 1992, MAR, "15", "1800", {"third", "", "", ""}, true);
    seed_note(dir, 1992, MAR, " 5", "0700", {"fifth", "", "", ""});
    seed_note(dir, 1993, JAN, " 1", "0001", {"new year", "", "", ""});
    remember();
    ASSERT_EQ(reachable_before.size(), 5u);
    ASSERT_EQ(notes_before.size(), NOTES_BYTES);
    ASSERT_EQ(index_before.size(), INDEX_BYTES);
  }
  // Takes the files as they stand now as the ones to be kept.
  void remember() {
    index_before = dir.read(INDEX_FILE_NAME);
    notes_before = dir.read(NOTES_FILE_NAME);
    reachable_before = reachable_notes(dir).notes;
  }
  void expect_files_unchanged() {
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), index_before);
    EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes_before);
  }
  // The stored notes are all there, unchanged and reachable; what was appended
  // after a failure is reachable from nowhere, and the index has at most a
  // part of a record more.
  void expect_stored_notes_kept() {
    const ReachableNotes now = reachable_notes(dir);
    EXPECT_EQ(now.notes, reachable_before);
    EXPECT_TRUE(now.problems.empty()) << now.problems.front();
    expect_kept_as_prefix(dir.read(NOTES_FILE_NAME), notes_before, "a stored note was changed");
    const Bytes index = dir.read(INDEX_FILE_NAME);
    expect_kept_as_prefix(index, index_before, "a stored index record was changed");
    EXPECT_LT(index.size(), index_before.size() + INDEX_RECORD_SIZE) << "a whole record was added";
  }
  static void expect_kept_as_prefix(const Bytes& now, const Bytes& before, const char* what) {
    ASSERT_GE(now.size(), before.size()) << what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), now.begin())) << what;
  }
  // Puts a 32-bit little-endian value into a file at a byte offset.
  void patch32(const char* name, std::size_t at, std::int32_t value) {
    Bytes bytes = dir.read(name);
    ASSERT_LE(at + 4, bytes.size());
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    dir.write(name, bytes);
  }
  NoteDir dir;
  Bytes index_before;
  Bytes notes_before;
  std::vector<std::string> reachable_before;
};

// Where next_note of the note at offset lies in "notes.d$t".
inline std::size_t next_field_of(std::int32_t note) { return static_cast<std::size_t>(note) + 15; }

// Where the index entry of month and slot lies in the record at record_at.
inline std::size_t index_entry_at(std::size_t record_at, int month, int slot) {
  return record_at + 2 + 4 * static_cast<std::size_t>(42 * month + slot);
}

inline void expect_screen_back(const RecordingConsole& console, const char* day) {
  RecordingConsole reference;
  draw_caller_screen(reference, day);
  EXPECT_TRUE(console.cells() == reference.cells()) << "the caller's screen was not put back";
  EXPECT_EQ(console.cursor_row(), VISIT_ROW);
  EXPECT_EQ(console.cursor_col(), visit_col(day));
}

// Keys enough to answer every message and pass any note left.
inline std::vector<KeyEvent> with_spare_enters(std::vector<KeyEvent> keys) {
  return keys + repeat_key(scan::ENTER, 60);
}

// The slot of day ("15", " 5") in year's index record.
inline int slot_of(int year, const char* day) {
  const char text[2] = {day[0], day[1]};
  return find_day_slot(chrono_year_grid(year), text);
}
