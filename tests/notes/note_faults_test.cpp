// The note screen meeting failing files: nothing already stored is truncated,
// overwritten or lost, each failure is shown on the bottom line, and the
// caller's screen comes back.

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "notes/note_test_fixture.hpp"
#include "support/fault_file_layer.hpp"

namespace {

constexpr int JAN = 0, MAR = 2, JUN = 5;

// Two notes on 15 March 1992, one on 5 March, one on 1 January 1993.
class StoredNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_note(dir, 1992, MAR, "15", "0900", {"first", "of the", "fifteenth", ""});
    seed_note(dir, 1992, MAR, "15", "1230", {"second", "", "", "last"}, true);
    seed_note(dir, 1992, MAR, " 5", "0700", {"fifth", "", "", ""});
    seed_note(dir, 1993, JAN, " 1", "0001", {"new year", "", "", ""});
    index_before = dir.read(INDEX_FILE_NAME);
    notes_before = dir.read(NOTES_FILE_NAME);
    reachable_before = reachable_notes(dir).notes;
    ASSERT_EQ(reachable_before.size(), 4u);
  }
  void expect_files_unchanged() {
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), index_before);
    EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes_before);
  }
  // The stored notes are all there and reachable; what was appended after a
  // failure is reachable from nowhere.
  void expect_stored_notes_kept() {
    const ReachableNotes now = reachable_notes(dir);
    EXPECT_EQ(now.notes, reachable_before);
    EXPECT_TRUE(now.problems.empty()) << now.problems.front();
    const Bytes index = dir.read(INDEX_FILE_NAME);
    const Bytes notes = dir.read(NOTES_FILE_NAME);
    EXPECT_EQ(index, index_before);
    ASSERT_GE(notes.size(), notes_before.size());
    EXPECT_TRUE(std::equal(notes_before.begin(), notes_before.end(), notes.begin()))
        << "a stored note was changed";
  }
  NoteDir dir;
  Bytes index_before;
  Bytes notes_before;
  std::vector<std::string> reachable_before;
};

void expect_screen_back(const RecordingConsole& console, const char* day) {
  RecordingConsole reference;
  draw_caller_screen(reference, day);
  EXPECT_TRUE(console.cells() == reference.cells()) << "the caller's screen was not put back";
  EXPECT_EQ(console.cursor_row(), VISIT_ROW);
  EXPECT_EQ(console.cursor_col(), visit_col(day));
}

// Keys enough to answer every message and pass any note left.
std::vector<KeyEvent> with_spare_enters(std::vector<KeyEvent> keys) {
  return keys + repeat_key(scan::ENTER, 40);
}

TEST_F(StoredNotes, AFileThatFailsToOpenIsNeverCreatedOver) {
  struct Row {
    const char* name;
    const char* file;
    int error;
  };
  const Row rows[] = {
      {"index: too many open files", INDEX_FILE_NAME, EMFILE},
      {"index: interrupted", INDEX_FILE_NAME, EINTR},
      {"index: access refused", INDEX_FILE_NAME, EACCES},
      {"notes: too many open files", NOTES_FILE_NAME, EMFILE},
      {"notes: interrupted", NOTES_FILE_NAME, EINTR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultFileLayer files(dir.files());
    files.fail_open(row.file, row.error);
    RecordingConsole console;
    const VisitResult r = visit_day(console, files, 1992, MAR, "15", with_spare_enters({}));
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(console.messages, std::vector<std::string>{message_open(row.file)});
    EXPECT_EQ(files.count("create"), 0);
    EXPECT_EQ(files.count("write"), 0);
    EXPECT_EQ(files.open_handles(), 0);
    // Without the index the note file is not even opened.
    if (row.file == INDEX_FILE_NAME) {
      EXPECT_EQ(files.count("open", NOTES_FILE_NAME), 0);
    }
    expect_files_unchanged();
    expect_screen_back(console, "15");
  }
}

TEST(NoteFiles, ANameThatIsNoRegularFileIsLeftAloneAndNothingIsCreated) {
  struct Row {
    const char* name;
    const char* file;
    void (*make)(const NoteDir& dir, const char* name);
    bool create_message;  // a dangling link looks missing, but cannot be created
  };
  const Row rows[] = {
      {"index is a directory", INDEX_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::mkdirat(d.fd(), n, 0700); }, false},
      {"index is a FIFO", INDEX_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::mkfifoat(d.fd(), n, 0600); }, false},
      {"index links to a directory", INDEX_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::symlinkat("/", d.fd(), n); }, false},
      {"index is a dangling link", INDEX_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::symlinkat("nowhere", d.fd(), n); }, true},
      {"notes is a FIFO", NOTES_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::mkfifoat(d.fd(), n, 0600); }, false},
      {"notes links to a device", NOTES_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::symlinkat("/dev/null", d.fd(), n); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NoteDir dir;
    if (row.file == NOTES_FILE_NAME) seed_note(dir, 1992, MAR, "15", "0900", {"kept", "", "", ""});
    ::unlinkat(dir.fd(), NOTES_FILE_NAME, 0);
    row.make(dir, row.file);
    const Bytes index_before = dir.read(INDEX_FILE_NAME);
    struct stat before;
    ASSERT_EQ(::fstatat(dir.fd(), row.file, &before, AT_SYMLINK_NOFOLLOW), 0);

    FaultFileLayer files(dir.files());
    RecordingConsole console;
    const VisitResult r = visit_day(console, files, 1992, MAR, "15", with_spare_enters({}));
    ASSERT_TRUE(r.returned);
    std::vector<std::string> expected{message_open(row.file)};
    if (row.create_message) expected.push_back(message_of("create", row.file));
    EXPECT_EQ(console.messages, expected);
    EXPECT_EQ(files.count("write"), 0);
    EXPECT_EQ(files.open_handles(), 0);
    struct stat after;
    ASSERT_EQ(::fstatat(dir.fd(), row.file, &after, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (row.file == INDEX_FILE_NAME) {
      EXPECT_FALSE(dir.exists(NOTES_FILE_NAME));
    }
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), index_before);
    // No note window: every key awaited was a message's.
    EXPECT_EQ(console.frames.size(), console.messages.size());
    expect_screen_back(console, "15");
  }
}

}  // namespace
