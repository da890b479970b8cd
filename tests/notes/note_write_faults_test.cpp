// Writes, flushes and reads that fail under the note screen: a note reaches
// the disk before anything points to it, every failure is shown on the bottom
// line, and the notes stored before stay whole and reachable.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "notes/stored_notes_fixture.hpp"
#include "support/fault_file_layer.hpp"

namespace {

// Joins the messages a visit must show, such as the day prompt followed by one error. The left
// operand is taken by value, so the caller's list stays unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each kind drives a different write path: a new day changes an existing year record, a new year
// appends one, F3 links a note behind the day's last one, and F4 rewrites stored notes without
// adding any.
enum class Visit { new_day, new_year, add_with_f3, walk_with_f4 };

// Opens the day that the kind of visit needs and plays its keys: a new note
// typed in full, or each of the 15th's three notes passed unchanged.
VisitResult run_visit(RecordingConsole& console, FileLayer& files, Visit visit,
                      const char* text = "new note") {
  const std::vector<KeyEvent> typed = note_keys("0800", {text, "", "", ""});
  switch (visit) {
    // March 20 has no notes yet, but 1992 already has its index record, so that record is
    // rewritten at offset 0.
    case Visit::new_day: return visit_day(console, files, 1992, MAR, "20", with_spare_enters(typed));
    // 1994 has no index record, so this visit has to append one.
    case Visit::new_year: return visit_day(console, files, 1994, MAR, "15", with_spare_enters(typed));
    // The 15th has notes, so the day prompt comes first and takes the F3 before the typed note.
    case Visit::add_with_f3:
      return visit_day(console, files, 1992, MAR, "15",
                       with_spare_enters(std::vector<KeyEvent>{key_scan(scan::F3)} + typed));
    case Visit::walk_with_f4:
      return visit_day(console, files, 1992, MAR, "15",
                       with_spare_enters(std::vector<KeyEvent>{key_scan(scan::F4)}));
  }
  // Not reached by the four kinds above. A default result has returned set to false, which the
  // tests would report as a failure.
  return {};
}

// Compares the exact order of writes and flushes for each path. A note is flushed before the write
// that points to it, so an interruption between the two can leave an unused note but no pointer to
// missing bytes.
TEST_F(StoredNotes, ANoteIsOnDiskBeforeAnythingPointsToIt) {
  struct Row {
    const char* name;
    Visit visit;
    std::vector<std::string> trace;
  };
  // The offsets follow from the record sizes. Five stored notes of 179 bytes put a new one at 895,
  // and two index records of 2018 bytes put a new year at 4036. The 15th's notes stand at 0, 179
  // and 358, so F3 links from 358.
  const Row rows[] = {
      {"a new day: the note, then the year's record", Visit::new_day,
       {"write notes.d$t@895", "sync notes.d$t", "write index.n$t@0", "sync index.n$t"}},
      {"a new year: the note, then the appended record", Visit::new_year,
       {"write notes.d$t@895", "sync notes.d$t", "write index.n$t@4036", "sync index.n$t"}},
      {"F3: the new note, then the day's last note linked to it", Visit::add_with_f3,
       {"write notes.d$t@895", "sync notes.d$t", "write notes.d$t@358", "sync notes.d$t"}},
      {"F4: each note rewritten in place", Visit::walk_with_f4,
       {"write notes.d$t@0", "sync notes.d$t", "write notes.d$t@179", "sync notes.d$t",
        "write notes.d$t@358", "sync notes.d$t"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from the same stored bytes. Without this, the second row would find six
    // notes and write at 1074 instead of 895.
    dir.write(INDEX_FILE_NAME, index_before);
    dir.write(NOTES_FILE_NAME, notes_before);
    FaultFileLayer files(dir.files());
    RecordingConsole console;
    ASSERT_TRUE(run_visit(console, files, row.visit).returned);
    EXPECT_EQ(files.write_trace(), row.trace);
    const ReachableNotes now = reachable_notes(dir);
    // Five notes were stored and each visit adds one, except the F4 walk, which only rewrites.
    EXPECT_TRUE(now.problems.empty());
    EXPECT_EQ(now.notes.size(), row.visit == Visit::walk_with_f4 ? 5u : 6u);
  }
}

// Each row arms one fault, plays a visit and checks the message, the number of writes tried, the
// closed handles, the restored screen and the stored notes.
TEST_F(StoredNotes, AFailedReadWriteOrFlushIsShownAndLosesNothingStored) {
  struct Row {
    const char* name;
    Visit visit;
    std::function<void(FaultFileLayer&)> fault;
    std::string message;
    // Zero means that the visit failed before it tried to write anything.
    int writes;             // writes tried, the failed one included
    bool window = true;     // the note window was shown before the failure
    bool index_written = false;  // the index entry reached the file, its flush failed
  };
  // The faults are numbered by call within the visit. For a new day, write 1 is the note and write
  // 2 the index record, and the flushes count the same way. Read 1 is the index, read 2 the day's
  // first note and read 3 a later note of its chain.
  const Row rows[] = {
      {"a new day's note cannot be written", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_write(1, ENOSPC, true); },
       message_of("write", NOTES_FILE_NAME), 1},
      {"a new day's note is written in part", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_write(1, ENOSPC, true, true); },
       message_of("write", NOTES_FILE_NAME), 1},
      {"a new day's note cannot be flushed", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_sync(1, EIO); }, message_of("flush", NOTES_FILE_NAME), 1},
      {"the index record cannot be written", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_write(2, ENOSPC); }, message_of("write", INDEX_FILE_NAME), 2},
      {"a new year's record is appended in part", Visit::new_year,
       [](FaultFileLayer& f) { f.fail_write(2, ENOSPC, true, true); },
       message_of("write", INDEX_FILE_NAME), 2},
      {"the index record cannot be flushed", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_sync(2, EIO); }, message_of("flush", INDEX_FILE_NAME), 2,
       true, true},
      {"F3: the new note cannot be written", Visit::add_with_f3,
       [](FaultFileLayer& f) { f.fail_write(1, ENOSPC, true, true); },
       message_of("write", NOTES_FILE_NAME), 1},
      {"F3: the new note cannot be flushed", Visit::add_with_f3,
       [](FaultFileLayer& f) { f.fail_sync(1, EIO); }, message_of("flush", NOTES_FILE_NAME), 1},
      {"F3: the link to the new note cannot be written", Visit::add_with_f3,
       [](FaultFileLayer& f) { f.fail_write(2, EIO); }, message_of("write", NOTES_FILE_NAME), 2},
      {"F4: a note cannot be rewritten, and the walk ends", Visit::walk_with_f4,
       [](FaultFileLayer& f) { f.fail_write(1, EIO); }, message_of("write", NOTES_FILE_NAME), 1},
      {"the index cannot be read", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_read(1, EIO); }, message_of("read", INDEX_FILE_NAME), 0,
       false},
      {"the day's first note is cut short", Visit::walk_with_f4,
       [](FaultFileLayer& f) { f.cut_read(2); }, message_of("read", NOTES_FILE_NAME), 0, false},
      {"F3: a note of the chain cannot be read", Visit::add_with_f3,
       [](FaultFileLayer& f) { f.fail_read(3, EIO); }, message_of("read", NOTES_FILE_NAME), 0},
      {"the note file's length cannot be taken", Visit::new_day,
       [](FaultFileLayer& f) { f.fail_size(NOTES_FILE_NAME, EIO); },
       message_of("seek", NOTES_FILE_NAME), 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dir.write(INDEX_FILE_NAME, index_before);
    dir.write(NOTES_FILE_NAME, notes_before);
    FaultFileLayer files(dir.files());
    // Armed before the visit opens the files, so that the call numbers start with the visit's own
    // calls.
    row.fault(files);
    RecordingConsole console;
    const VisitResult r = run_visit(console, files, row.visit);
    ASSERT_TRUE(r.returned);
    // The prompt appears only on a day with notes, and only once its first note could be read. The
    // F4 row with the cut read fails earlier, so it expects the error alone.
    const std::vector<std::string> prompt =
        row.visit == Visit::add_with_f3 || (row.visit == Visit::walk_with_f4 && row.window)
            ? std::vector<std::string>{DAY_PROMPT_TEXT}
            : std::vector<std::string>{};
    // The whole list is compared, so an error shown twice or followed by another one fails too.
    EXPECT_EQ(console.messages, prompt + std::vector<std::string>{row.message});
    EXPECT_EQ(files.count("write"), row.writes);
    EXPECT_EQ(files.open_handles(), 0);
    // A frame is kept at each key wait. A single frame means that the only wait was the one at the
    // error message.
    if (!row.window) {
      EXPECT_EQ(console.frames.size(), 1u) << "a note window was shown";
    }
    expect_screen_back(console, row.visit == Visit::new_day ? "20" : "15");
    // Only the flush failed here, so the index bytes are in the file and the sixth note can be
    // reached.
    if (row.index_written) {
      // The entry names the new note, which was flushed first: still consistent.
      EXPECT_TRUE(reachable_notes(dir).problems.empty());
      EXPECT_EQ(reachable_notes(dir).notes.size(), 6u);
      continue;
    }
    expect_stored_notes_kept();
  }
}

TEST_F(StoredNotes, APartOfANoteLeftByAFailedWriteIsReplacedByTheNextNote) {
  {
    // The scope ends the faulty layer and the first console before the visit is repeated.
    FaultFileLayer files(dir.files());
    files.fail_write(1, ENOSPC, true, true);
    RecordingConsole console;
    ASSERT_TRUE(run_visit(console, files, Visit::new_day, "lost").returned);
  }
  // Half of 179 is 89 in whole numbers, so the file must hold 895 + 89 = 984 bytes. This proves
  // that the torn note is really there before the second visit.
  ASSERT_EQ(dir.read(NOTES_FILE_NAME).size(), NOTES_BYTES + NOTE_RECORD_SIZE / 2);
  RecordingConsole console;
  ASSERT_TRUE(run_visit(console, dir.files(), Visit::new_day, "taken").returned);
  EXPECT_TRUE(console.messages.empty());
  // The new note starts at 895, over the torn part, which gives 1074 bytes. Had it been added at
  // 984, its offset would not be a multiple of 179.
  EXPECT_EQ(dir.read(NOTES_FILE_NAME).size(), NOTES_BYTES + NOTE_RECORD_SIZE);
  const ReachableNotes now = reachable_notes(dir);
  EXPECT_TRUE(now.problems.empty());
  ASSERT_EQ(now.notes.size(), 6u);
  EXPECT_EQ(line_of(notes_in(dir).back(), 0), "taken");
}

// The limit on a file's size that a user or a full quota sets, with SIGXFSZ
// ignored as the program does: a write past it fails instead of killing.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Set before the limit is lowered, because the default action of SIGXFSZ ends the process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit changes. An unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse: the limit goes back first, so the old handler never meets
  // the lowered limit.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // A copy would lift the limit when it is destroyed, while the first object still counts on it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(StoredNotes, AFileSizeLimitIsAFailedWriteWithAMessage) {
  struct Row {
    const char* name;
    Visit visit;
    rlim_t limit;
    std::string message;
  };
  // With 895 bytes stored, a limit of 985 lets 90 bytes of the new note through and a limit of 895
  // none. At 4036 the new note still fits, ending at 1074, but the index is already that long and
  // cannot take 1994's record.
  const Row rows[] = {
      {"the new note cut in half", Visit::new_day, NOTES_BYTES + 90,
       message_of("write", NOTES_FILE_NAME)},
      {"the note file full", Visit::add_with_f3, NOTES_BYTES, message_of("write", NOTES_FILE_NAME)},
      {"the index full", Visit::new_year, INDEX_BYTES, message_of("write", INDEX_FILE_NAME)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dir.write(INDEX_FILE_NAME, index_before);
    dir.write(NOTES_FILE_NAME, notes_before);
    RecordingConsole console;
    {
      // The limit holds for the whole process, so it covers the visit alone and not the checks and
      // file writes of the test.
      const FileSizeLimit limit(row.limit);
      ASSERT_TRUE(run_visit(console, dir.files(), row.visit).returned);
    }
    const std::vector<std::string> prompt = row.visit == Visit::add_with_f3
                                                ? std::vector<std::string>{DAY_PROMPT_TEXT}
                                                : std::vector<std::string>{};
    EXPECT_EQ(console.messages, prompt + std::vector<std::string>{row.message});
    expect_stored_notes_kept();
    expect_screen_back(console, row.visit == Visit::new_day ? "20" : "15");
    // With room again, the same visit stores its note.
    RecordingConsole again;
    // The files are not restored first, so this visit has to cope with whatever the failed one
    // left behind.
    ASSERT_TRUE(run_visit(again, dir.files(), row.visit, "room again").returned);
    EXPECT_EQ(again.messages, prompt);
    EXPECT_TRUE(reachable_notes(dir).problems.empty());
    EXPECT_EQ(reachable_notes(dir).notes.size(), 6u);
  }
}

}  // namespace
