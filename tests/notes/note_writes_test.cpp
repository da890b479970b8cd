// Writes from a command: the same bytes and order as the note screen, the lock
// waited for and then refused, damaged chains left alone, notes rewritten and
// emptied in place.

#include <sys/file.h>

#include <chrono>

#include <gtest/gtest.h>

#include "notes/note_store_io.hpp"
#include "notes/note_writes.hpp"
#include "reliability/note_session.hpp"
#include "support/fault_file_layer.hpp"
#include "support/scratch_dir.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

class NoteDir : public ScratchDir {
 public:
  NoteDir() : ScratchDir("perpcal-writes") {}
  FileLayer& files() { return files_; }

 private:
  PosixFileLayer files_{fd()};
};

Bytes file_bytes(const NoteDir& dir, const char* name) { return dir.read(name); }

StoreStatus append(FileLayer& files, int year, int month, int day, const NoteRecord& note,
                   std::int32_t& offset) {
  NoteStore store(files);
  if (StoreStatus s = open_notes_for_writing(store, 0); !s.ok()) return s;
  return append_day_note(store, static_cast<std::int16_t>(year), month, slot_of_day(year, day),
                         note, offset);
}

TEST(NoteWrites, AppendsWriteTheFilesTheNoteScreenWrites) {
  // The same notes, typed in one directory and appended in the other.
  NoteDir typed, appended;
  struct Row {
    int year, month, day;
    const char* time;
    std::array<std::string, 4> lines;
    bool add_to_day;
  } rows[] = {
      {1992, 2, 15, "0930", {"first", "", "", ""}, false},
      {1992, 2, 15, "1000", {"second", "", "", "four"}, true},
      {1992, 2, 15, "", {"third", "", "", ""}, true},
      {1992, 5, 15, "", {"june", "", "", ""}, false},
      {1993, 0, 0, "07", {"no day", "", "", ""}, false},
      {1992, 2, 0, "", {"march without a day", "", "", ""}, false},
  };
  std::int32_t expected_offset = 0;
  for (const Row& row : rows) {
    const auto keys = note_keys(row.time, row.lines);
    run_note_session(typed.files(), typed.fd(), row.year, row.month, row.day,
                     row.add_to_day ? std::vector<KeyEvent>{key_scan(scan::F3)} + keys : keys);
    std::int32_t offset = -1;
    ASSERT_TRUE(append(appended.files(), row.year, row.month, row.day,
                       expected_note(row.year, row.month, row.day, row.time, row.lines), offset)
                    .ok());
    EXPECT_EQ(offset, expected_offset);
    expected_offset += NOTE_RECORD_SIZE;
  }
  EXPECT_EQ(file_bytes(appended, INDEX_FILE_NAME), file_bytes(typed, INDEX_FILE_NAME));
  EXPECT_EQ(file_bytes(appended, NOTES_FILE_NAME), file_bytes(typed, NOTES_FILE_NAME));
}

TEST(NoteWrites, EachNoteIsFlushedBeforeAnythingPointsToIt) {
  NoteDir dir;
  FaultFileLayer faults(dir.files());
  std::int32_t offset = 0;
  ASSERT_TRUE(append(faults, 1992, 2, 15, expected_note(1992, 2, 15, "", {"a", "", "", ""}), offset).ok());
  ASSERT_TRUE(append(faults, 1992, 2, 15, expected_note(1992, 2, 15, "", {"b", "", "", ""}), offset).ok());
  const std::vector<std::string> expected = {
      "write notes.d$t@0",   "sync notes.d$t", "write index.n$t@0", "sync index.n$t",
      "write notes.d$t@179", "sync notes.d$t", "write notes.d$t@0", "sync notes.d$t"};
  EXPECT_EQ(faults.write_trace(), expected);
  EXPECT_EQ(faults.open_handles(), 0);
}

TEST(NoteWrites, ALockHeldElsewhereIsWaitedForThenRefused) {
  NoteDir dir;
  std::int32_t offset = 0;
  ASSERT_TRUE(append(dir.files(), 1992, 2, 15, expected_note(1992, 2, 15, "", {"a", "", "", ""}), offset).ok());
  const Bytes index = dir.read(INDEX_FILE_NAME), notes = dir.read(NOTES_FILE_NAME);
  const int held = ::open(dir.file(INDEX_FILE_NAME).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  NoteStore store(dir.files());
  const auto start = std::chrono::steady_clock::now();
  const StoreStatus status = open_notes_for_writing(store, 300);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status.failure, StoreFailure::in_use);
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_EQ(store.index_handle, -1);
  EXPECT_EQ(store.notes_handle, -1);
  // Released in time, the lock is taken.
  ::close(held);
  EXPECT_TRUE(open_notes_for_writing(store, 300).ok());
  EXPECT_EQ(dir.read(INDEX_FILE_NAME), index);
  EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes);
}

TEST(NoteWrites, ADamagedDayGetsNothing) {
  NoteDir dir;
  std::int32_t offset = 0;
  const NoteRecord note = expected_note(1992, 2, 15, "", {"a", "", "", ""});
  ASSERT_TRUE(append(dir.files(), 1992, 2, 15, note, offset).ok());
  ASSERT_TRUE(append(dir.files(), 1992, 2, 16, note, offset).ok());
  // The 15th's note links into its own record; the 16th's entry lies past the end.
  Bytes notes = dir.read(NOTES_FILE_NAME);
  notes[NOTE_NEXT_OFFSET] = 1;  // offset 1: inside the first record, not after it
  dir.write(NOTES_FILE_NAME, notes);
  Bytes index = dir.read(INDEX_FILE_NAME);
  const std::size_t entry16 = INDEX_OFFSETS_OFFSET + 4 * (2 * NOTE_SLOTS + slot_of_day(1992, 16));
  index[entry16] = 0x00, index[entry16 + 1] = 0x10;
  dir.write(INDEX_FILE_NAME, index);
  EXPECT_EQ(append(dir.files(), 1992, 2, 15, note, offset).failure, StoreFailure::bad_link);
  EXPECT_EQ(append(dir.files(), 1992, 2, 16, note, offset).failure, StoreFailure::bad_offset);
  EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes);
  EXPECT_EQ(dir.read(INDEX_FILE_NAME), index);
}

TEST(NoteWrites, RewriteAndEmptyKeepTheDateAndTheLink) {
  NoteDir dir;
  std::int32_t first = 0, second = 0;
  ASSERT_TRUE(append(dir.files(), 1992, 2, 15, expected_note(1992, 2, 15, "0930", {"a", "", "", ""}), first).ok());
  ASSERT_TRUE(append(dir.files(), 1992, 2, 15, expected_note(1992, 2, 15, "", {"b", "", "", ""}), second).ok());
  NoteStore store(dir.files());
  ASSERT_TRUE(open_notes_for_writing(store, 0).ok());
  NoteRecord changed = expected_note(1985, 0, 1, "1111", {"changed", "", "", "x"});
  changed.next_note = 12345;
  ASSERT_TRUE(rewrite_note_in_place(store, first, changed).ok());
  NoteRecord read;
  ASSERT_TRUE(read_note_at(store, first, read).ok());
  NoteRecord expected = expected_note(1992, 2, 15, "1111", {"changed", "", "", "x"});
  expected.next_note = second;
  EXPECT_EQ(encode_note_record(read), encode_note_record(expected));
  EXPECT_FALSE(note_is_empty(read));

  ASSERT_TRUE(empty_note_in_place(store, first).ok());
  ASSERT_TRUE(read_note_at(store, first, read).ok());
  EXPECT_TRUE(note_is_empty(read));
  EXPECT_EQ(read.next_note, second);
  EXPECT_EQ(read.date_text, expected.date_text);
  EXPECT_EQ(rewrite_note_in_place(store, 7, changed).failure, StoreFailure::bad_offset);
  EXPECT_EQ(rewrite_note_in_place(store, 3 * NOTE_RECORD_SIZE, changed).failure,
            StoreFailure::bad_offset);
}

}  // namespace
