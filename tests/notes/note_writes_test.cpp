// Writes from a command: the same bytes and order as the note screen, the lock
// waited for and then refused, damaged chains left alone, notes rewritten and
// emptied in place.

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "notes/note_dir.hpp"
#include "notes/note_store_io.hpp"
#include "notes/note_writes.hpp"
#include "reliability/note_session.hpp"
#include "support/fault_file_layer.hpp"
#include "support/scratch_dir.hpp"

namespace {

Bytes file_bytes(const NoteDir& dir, const char* name) { return dir.read(name); }

// Opens the store without waiting for the lock, appends one note and returns the first failure.
// Months count from 0 and a day of 0 means a note without a day. Each call uses a store of its
// own, as a separate command would.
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
    // True when the day already has notes, so that the typed session must press F3 at the prompt
    // before it can enter another.
    bool add_to_day;
  } rows[] = {
      {1992, 2, 15, "0930", {"first", "", "", ""}, false},
      {1992, 2, 15, "1000", {"second", "", "", "four"}, true},
      {1992, 2, 15, "", {"third", "", "", ""}, true},
      {1992, 5, 15, "", {"june", "", "", ""}, false},
      {1993, 0, 0, "07", {"no day", "", "", ""}, false},
      {1992, 2, 0, "", {"march without a day", "", "", ""}, false},
  };
  // Every append goes to the end of the note file, so the offsets run 0, 179, 358 and so on up to
  // 895 for the sixth note.
  std::int32_t expected_offset = 0;
  for (const Row& row : rows) {
    const auto keys = note_keys(row.time, row.lines);
    run_note_session(typed.files(), typed.fd(), row.year, row.month, row.day,
                     row.add_to_day ? std::vector<KeyEvent>{key_scan(scan::F3)} + keys : keys);
    // Starts at -1 so that an append that leaves the offset unset cannot match the first expected
    // value, 0.
    std::int32_t offset = -1;
    ASSERT_TRUE(append(appended.files(), row.year, row.month, row.day,
                       expected_note(row.year, row.month, row.day, row.time, row.lines), offset)
                    .ok());
    EXPECT_EQ(offset, expected_offset);
    expected_offset += NOTE_RECORD_SIZE;
  }
  // Comparing whole files also covers the links, the empty index entries and the bytes behind
  // short texts.
  EXPECT_EQ(file_bytes(appended, INDEX_FILE_NAME), file_bytes(typed, INDEX_FILE_NAME));
  EXPECT_EQ(file_bytes(appended, NOTES_FILE_NAME), file_bytes(typed, NOTES_FILE_NAME));
}

TEST(NoteWrites, EachNoteIsFlushedBeforeAnythingPointsToIt) {
  NoteDir dir;
  FaultFileLayer faults(dir.files());
  std::int32_t offset = 0;
  ASSERT_TRUE(append(faults, 1992, 2, 15, expected_note(1992, 2, 15, "", {"a", "", "", ""}), offset).ok());
  ASSERT_TRUE(append(faults, 1992, 2, 15, expected_note(1992, 2, 15, "", {"b", "", "", ""}), offset).ok());
  // The first append creates the year's record. The second puts its note at 179 and then rewrites
  // the note at 0 to link to it; the index stays untouched, because the day's entry already names
  // the first note.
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
  // An flock lock belongs to the open file description, so this separate open conflicts with the
  // store's own handle just as another process would.
  const int held = ::open(dir.file(INDEX_FILE_NAME).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // LOCK_NB makes the test fail here instead of hanging if the lock is already taken.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  NoteStore store(dir.files());
  const auto start = std::chrono::steady_clock::now();
  const StoreStatus status = open_notes_for_writing(store, 300);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status.failure, StoreFailure::in_use);
  // The lower bound shows that the full wait was used, and the generous upper one that it ends
  // even on a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  // A refused open leaves both handles at -1, so the same store can be opened again below.
  EXPECT_EQ(store.index_handle, -1);
  EXPECT_EQ(store.notes_handle, -1);
  // Released in time, the lock is taken.
  ::close(held);
  // No other descriptor shares the lock, so closing held has released it.
  EXPECT_TRUE(open_notes_for_writing(store, 300).ok());
  EXPECT_EQ(dir.read(INDEX_FILE_NAME), index);
  EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes);
}

namespace {

// Passes every call on and says when the lock is first tried: the index has
// been opened by then.
class FirstLockSignalLayer : public PosixFileLayer {
 public:
  explicit FirstLockSignalLayer(int dir) : PosixFileLayer(dir) {}
  // Signals after the real attempt, so whoever waits on tried() knows that the lock has been asked
  // for once. The flag limits this to the first call, since a second set_value on the promise
  // would throw.
  int try_lock(int handle) override {
    const int locked = PosixFileLayer::try_lock(handle);
    if (!signalled_) {
      signalled_ = true;
      tried_.set_value();
    }
    return locked;
  }
  // May be called once per object, because a promise hands out its future only once.
  std::future<void> tried() { return tried_.get_future(); }

 private:
  bool signalled_ = false;
  std::promise<void> tried_;
};

}  // namespace

// A command that made the files and took them away again, unused, while a
// second one waited for the lock: the second opens the files anew, so that its
// notes do not go into files no later run can find.
TEST(NoteWrites, FilesTakenAwayWhileTheLockWasAwaitedAreOpenedAfresh) {
  NoteDir dir;
  NoteStore first(dir.files());
  MadeNoteFiles made;
  // The first store holds the lock from here on, and made records which files this open created.
  ASSERT_TRUE(open_notes_for_writing(first, 0, &made).ok());
  EXPECT_TRUE(made.index && made.notes);
  // The second thread writes this status and the offset; the test reads them only after the join.
  StoreStatus second_status;
  std::int32_t offset = -1;
  FirstLockSignalLayer second_files(dir.fd());
  std::future<void> second_tried = second_files.tried();
  std::thread second([&] {
    NoteStore store(second_files);
    // Long enough for the main thread to remove the files and let go of the lock while this call
    // is waiting.
    second_status = open_notes_for_writing(store, 3000);
    if (second_status.ok())
      second_status = append_day_note(store, 1992, 2, slot_of_day(1992, 15),
                                      expected_note(1992, 2, 15, "", {"kept", "", "", ""}), offset);
  });
  // The second has opened the index and waits for its lock.
  EXPECT_EQ(second_tried.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Runs while the first store still holds the lock. Closing it first would let the second command
  // lock files that are about to disappear.
  remove_empty_made_files(first, made);
  EXPECT_FALSE(dir.exists(INDEX_FILE_NAME));
  EXPECT_FALSE(dir.exists(NOTES_FILE_NAME));
  close_note_files(first);
  second.join();
  ASSERT_TRUE(second_status.ok());
  // Offset 0 and one record in each file show that the note went into newly made files that can be
  // found by name.
  EXPECT_EQ(offset, 0);
  ASSERT_TRUE(dir.exists(INDEX_FILE_NAME));
  EXPECT_EQ(dir.read(INDEX_FILE_NAME).size(), INDEX_RECORD_SIZE);
  EXPECT_EQ(dir.read(NOTES_FILE_NAME).size(), NOTE_RECORD_SIZE);
}

// Where no lock is to be had (a file system without locks), the files a
// command made stay, used or not: another program may have opened them since.
TEST(NoteWrites, FilesMadeWithoutALockAreKept) {
  const struct {
    const char* name;
    bool refused;
  } rows[] = {
      {"a command that stored nothing", false},
      {"an open refused after the lock", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NoteDir dir;
    FaultFileLayer faults(dir.files());
    // Locking reports ENOLCK, which differs from a lock held by someone else: the open goes on
    // without a lock, as the first row shows.
    faults.fail_lock(ENOLCK);
    // Taking the note file's length fails only after both files have been made, so the open is
    // refused with the new files already there.
    if (row.refused) faults.fail_size(NOTES_FILE_NAME, EIO);
    NoteStore store(faults);
    MadeNoteFiles made;
    EXPECT_EQ(open_notes_for_writing(store, 0, &made).ok(), !row.refused);
    remove_empty_made_files(store, made);
    close_note_files(store);
    EXPECT_TRUE(dir.exists(INDEX_FILE_NAME));
    EXPECT_TRUE(dir.exists(NOTES_FILE_NAME));
  }
}

// Damages two days in different ways and checks that an append to either is refused with its own
// failure and changes no byte.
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
  // The entry is little-endian and held 179. With its two low bytes set to 00 10 it reads 4096,
  // far past the 358 bytes of the note file.
  index[entry16] = 0x00, index[entry16 + 1] = 0x10;
  dir.write(INDEX_FILE_NAME, index);
  EXPECT_EQ(append(dir.files(), 1992, 2, 15, note, offset).failure, StoreFailure::bad_link);
  EXPECT_EQ(append(dir.files(), 1992, 2, 16, note, offset).failure, StoreFailure::bad_offset);
  // Not even the new note may be added, since nothing could point to it.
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
  // The date and the link differ from the stored ones on purpose, to show that a rewrite takes
  // only the time and the lines from its argument.
  NoteRecord changed = expected_note(1985, 0, 1, "1111", {"changed", "", "", "x"});
  changed.next_note = 12345;
  ASSERT_TRUE(rewrite_note_in_place(store, first, changed).ok());
  NoteRecord read;
  ASSERT_TRUE(read_note_at(store, first, read).ok());
  // What must be on disk: the stored date, the new time and lines, and the link to the second note
  // at 179 instead of 12345.
  NoteRecord expected = expected_note(1992, 2, 15, "1111", {"changed", "", "", "x"});
  expected.next_note = second;
  EXPECT_EQ(encode_note_record(read), encode_note_record(expected));
  EXPECT_FALSE(note_is_empty(read));

  ASSERT_TRUE(empty_note_in_place(store, first).ok());
  ASSERT_TRUE(read_note_at(store, first, read).ok());
  EXPECT_TRUE(note_is_empty(read));
  // An emptied note stays in the chain. Without its link the second note could no longer be
  // reached.
  EXPECT_EQ(read.next_note, second);
  EXPECT_EQ(read.date_text, expected.date_text);
  // Offset 7 is not a multiple of 179. The next one, 537, is, but it lies beyond the two stored
  // notes, which end at 358.
  EXPECT_EQ(rewrite_note_in_place(store, 7, changed).failure, StoreFailure::bad_offset);
  EXPECT_EQ(rewrite_note_in_place(store, 3 * NOTE_RECORD_SIZE, changed).failure,
            StoreFailure::bad_offset);
}

// Notes over two years, new and known days, several on one day.
std::vector<GroupedNote> grouped_notes() {
  // The order mixes the cases: a day stored before the group, a day and a year that first appear
  // in it, and repeated days whose later note must link behind one from the same group.
  const struct { int year, month, day; const char* text; } rows[] = {
      {1992, 2, 15, "known day"}, {1992, 2, 16, "new day"}, {1992, 2, 15, "known again"},
      {1994, 0, 1, "new year"},   {1992, 2, 16, "new day again"}, {1994, 0, 0, "no day"},
  };
  std::vector<GroupedNote> notes;
  for (const auto& row : rows) {
    GroupedNote g;
    g.year = static_cast<std::int16_t>(row.year);
    g.month = row.month;
    g.slot = slot_of_day(row.year, row.day);
    g.note = expected_note(row.year, row.month, row.day, "", {row.text, "", "", ""});
    notes.push_back(g);
  }
  return notes;
}

TEST(NoteGroups, AGroupWritesWhatOneByOneWritesWithTwoRoundsOfFlushes) {
  NoteDir single, grouped;
  std::int32_t offset = 0;
  // Both directories start with the same note, so the 15th is a known day and 1992 has its index
  // record before the group arrives.
  for (NoteDir* dir : {&single, &grouped})
    ASSERT_TRUE(append(dir->files(), 1992, 2, 15, expected_note(1992, 2, 15, "", {"before", "", "", ""}), offset).ok());
  for (const GroupedNote& g : grouped_notes()) {
    NoteStore store(single.files());
    ASSERT_TRUE(open_notes_for_writing(store, 0).ok());
    ASSERT_TRUE(append_day_note(store, g.year, g.month, g.slot, g.note, offset).ok());
  }
  FaultFileLayer faults(grouped.files());
  NoteStore store(faults);
  ASSERT_TRUE(open_notes_for_writing(store, 0).ok());
  NoteGroup group;
  group.notes = grouped_notes();
  ASSERT_TRUE(prepare_note_group(store, group).ok());
  // One note is already stored, so the group's six take the offsets 179 to 1074, known before
  // write_note_group is called.
  for (std::size_t k = 0; k < group.notes.size(); ++k)
    EXPECT_EQ(group.notes[k].offset, static_cast<std::int32_t>((k + 1) * NOTE_RECORD_SIZE));
  ASSERT_TRUE(write_note_group(store, group).ok());
  EXPECT_EQ(grouped.read(NOTES_FILE_NAME), single.read(NOTES_FILE_NAME));
  EXPECT_EQ(grouped.read(INDEX_FILE_NAME), single.read(INDEX_FILE_NAME));
  // All new notes and their flush first; then the pointers, then their flushes.
  const std::vector<std::string> expected = {
      "write notes.d$t@179",  "sync notes.d$t",       "write notes.d$t@0",
      "write index.n$t@0",    "write index.n$t@2018", "sync notes.d$t", "sync index.n$t"};
  EXPECT_EQ(faults.write_trace(), expected);
}

TEST(NoteGroups, AFailedPointerRoundIsPutBackOrLeftForLinking) {
  // In the first pass only the third write fails, so the changes can be undone. In the second pass
  // every later write fails as well, so nothing can be put back.
  for (const bool disk_takes_nothing : {false, true}) {
    SCOPED_TRACE(disk_takes_nothing ? "no write at all after the notes" : "one pointer write fails");
    NoteDir dir;
    std::int32_t offset = 0;
    ASSERT_TRUE(append(dir.files(), 1992, 2, 15, expected_note(1992, 2, 15, "", {"before", "", "", ""}), offset).ok());
    const Bytes index = dir.read(INDEX_FILE_NAME), notes = dir.read(NOTES_FILE_NAME);
    FaultFileLayer faults(dir.files());
    // The group's writes: the notes (1), the relink of the 15th (2), the index (3...).
    faults.fail_write(3, ENOSPC, disk_takes_nothing);
    NoteGroup group;
    group.notes = grouped_notes();
    {
      NoteStore store(faults);
      ASSERT_TRUE(open_notes_for_writing(store, 0).ok());
      ASSERT_TRUE(prepare_note_group(store, group).ok());
      EXPECT_EQ(write_note_group(store, group).failure, StoreFailure::write);
      // Set only when the notes remain on the disk without all their pointers, which tells the
      // caller to link them instead of writing them again.
      EXPECT_EQ(group.notes_written, disk_takes_nothing);
    }
    // Putting back includes the length: the note file shrinks from seven notes, 1253 bytes, to the
    // 179 it had.
    if (!disk_takes_nothing) {
      EXPECT_EQ(dir.read(INDEX_FILE_NAME), index);
      EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes);
      continue;
    }
    // The notes are whole on the disk; linking them finishes the group.
    NoteStore store(dir.files());
    ASSERT_TRUE(open_notes_for_writing(store, 0).ok());
    for (const GroupedNote& g : group.notes) {
      // Reset for every note, so that a true left by the previous one cannot hide a note that is
      // still not reached.
      bool reached = false;
      ASSERT_TRUE(link_unreached_note(store, g.year, g.month, g.slot, g.offset, reached).ok());
      EXPECT_TRUE(reached);
    }
    // The reference is built one note at a time. Equal bytes show that linking afterwards gives
    // the same files as an undisturbed run.
    NoteDir single;
    ASSERT_TRUE(append(single.files(), 1992, 2, 15, expected_note(1992, 2, 15, "", {"before", "", "", ""}), offset).ok());
    for (const GroupedNote& g : grouped_notes()) {
      NoteStore one(single.files());
      ASSERT_TRUE(open_notes_for_writing(one, 0).ok());
      ASSERT_TRUE(append_day_note(one, g.year, g.month, g.slot, g.note, offset).ok());
    }
    EXPECT_EQ(dir.read(NOTES_FILE_NAME), single.read(NOTES_FILE_NAME));
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), single.read(INDEX_FILE_NAME));
  }
}

}  // namespace
