// The note screen meeting files that cannot be opened, created, locked, read
// or written: nothing already stored is truncated, overwritten or lost, each
// failure is shown on the bottom line, and the caller's screen comes back.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "notes/stored_notes_fixture.hpp"
#include "support/fault_file_layer.hpp"

namespace {

// Only a missing file may lead to a create. Each error here says that the file may well exist, so
// the visit has to stop at the open message without trying to create, read or write.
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
    // A new fault layer for each row starts the call counts and injected errors afresh, while the
    // stored files belong to the fixture and stay the same through all rows. A row that changed
    // them would spoil the rows after it.
    FaultFileLayer files(dir.files());
    files.fail_open(row.file, row.error);
    RecordingConsole console;
    const VisitResult r = visit_day(console, files, 1992, MAR, "15", with_spare_enters({}));
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(console.messages, std::vector<std::string>{message_open(row.file)});
    // The script holds no keys of its own, so the key returned is the Enter that answered the
    // message.
    EXPECT_EQ(r.result, scan::ENTER);
    EXPECT_EQ(files.count("create"), 0);
    EXPECT_EQ(files.count("read"), 0);
    EXPECT_EQ(files.count("write"), 0);
    EXPECT_EQ(files.open_handles(), 0);
    // Without the index the note file is still opened, and left untouched.
    if (row.file == INDEX_FILE_NAME) {
      EXPECT_EQ(files.count("open", NOTES_FILE_NAME), 1);
    }
    // One frame is recorded for each key awaited, so a single frame means that only the message
    // waited for a key.
    EXPECT_EQ(console.frames.size(), 1u) << "a note window was shown";
    expect_files_unchanged();
    expect_screen_back(console, "15");
  }
}

TEST(NoteFiles, ANameThatIsNoRegularFileIsLeftAlone) {
  struct Row {
    const char* name;
    const char* file;
    // Puts the odd object under the name. The name has to be free by then, because mkdirat,
    // mkfifoat and symlinkat all fail on one that exists.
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
      {"index links to /dev/zero", INDEX_FILE_NAME,
       [](const NoteDir& d, const char* n) { ::symlinkat("/dev/zero", d.fd(), n); }, false},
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
    // Seeding comes first so that the other file of the pair holds a real note that could be
    // damaged; only then does the odd object take the place of row.file.
    seed_note(dir, 1992, MAR, "15", "0900", {"kept", "", "", ""});
    ::unlinkat(dir.fd(), row.file, 0);
    row.make(dir, row.file);
    const Bytes index_before = dir.read(INDEX_FILE_NAME);
    const Bytes notes_before = dir.read(NOTES_FILE_NAME);
    struct stat before;
    // The results of the make functions are not checked, so this also catches one that failed: the
    // name was unlinked and would not be found. Without AT_SYMLINK_NOFOLLOW the call would
    // describe a link's target, and would fail on the dangling link.
    ASSERT_EQ(::fstatat(dir.fd(), row.file, &before, AT_SYMLINK_NOFOLLOW), 0);

    FaultFileLayer files(dir.files());
    RecordingConsole console;
    const VisitResult r = visit_day(console, files, 1992, MAR, "15", with_spare_enters({}));
    ASSERT_TRUE(r.returned);
    std::vector<std::string> expected{message_open(row.file)};
    // Opening a dangling link reports a missing file, so a create is tried. An exclusive create
    // does not follow the link but finds its name taken, which gives the second message.
    if (row.create_message) expected.push_back(message_of("create", row.file));
    EXPECT_EQ(console.messages, expected);
    // /dev/zero has no end and an empty FIFO can block its reader, so the refusal must come before
    // the first read.
    EXPECT_EQ(files.count("read"), 0);
    EXPECT_EQ(files.count("write"), 0);
    EXPECT_EQ(files.open_handles(), 0);
    struct stat after;
    ASSERT_EQ(::fstatat(dir.fd(), row.file, &after, AT_SYMLINK_NOFOLLOW), 0);
    // The mode includes the file type, so a link or FIFO replaced by a regular file shows here;
    // the inode number also tells it from a new object of the same kind.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), index_before);
    EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes_before);
    // No note window: every key awaited was a message's.
    EXPECT_EQ(console.frames.size(), console.messages.size());
    expect_screen_back(console, "15");
  }
}

TEST(NoteFiles, WhenAFileCanNeitherBeOpenedNorCreatedTheOtherIsLeftUnwritten) {
  struct Row {
    const char* name;
    const char* file;  // missing, and its create fails
    bool seeded;       // the other file holds a note; else neither exists
    std::vector<std::string> messages;
  };
  const Row rows[] = {
      // The note file is still created, and nothing is written into it.
      {"index, first use", INDEX_FILE_NAME, false,
       {message_open(INDEX_FILE_NAME), message_of("create", INDEX_FILE_NAME),
        message_open(NOTES_FILE_NAME)}},
      {"notes, with an index", NOTES_FILE_NAME, true,
       {message_open(NOTES_FILE_NAME), message_of("create", NOTES_FILE_NAME)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NoteDir dir;
    if (row.seeded) {
      seed_note(dir, 1992, MAR, "15", "0900", {"kept", "", "", ""});
      ::unlinkat(dir.fd(), row.file, 0);
    }
    // This compares addresses, not characters, so a row must name its file through one of the two
    // constants.
    const char* other = row.file == INDEX_FILE_NAME ? NOTES_FILE_NAME : INDEX_FILE_NAME;
    // In the unseeded row the note file does not exist yet and reads as empty. The visit creates
    // it, and it still compares equal afterwards as long as nothing is written.
    const Bytes other_before = dir.read(other);
    FaultFileLayer files(dir.files());
    files.fail_create(row.file, EROFS);
    RecordingConsole console;
    // Three different keys, so that the result shows which message was answered last.
    const std::vector<KeyEvent> answers{key_scan(scan::ENTER), key_scan(scan::F10),
                                        key_scan(scan::ESC)};
    const VisitResult r = visit_day(console, files, 1992, MAR, "15", answers);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(console.messages, row.messages);
    // Each message uses up one answer. Three messages leave 0 keys and return Esc as 0; two
    // messages leave 1 key and return F10.
    EXPECT_EQ(r.keys_left, answers.size() - row.messages.size());
    // The result is the key that answered the last message, Esc as 0.
    const int last[] = {scan::ENTER, scan::F10, 0};
    EXPECT_EQ(r.result, last[row.messages.size() - 1]);
    EXPECT_EQ(files.count("read"), 0);
    EXPECT_EQ(files.count("write"), 0);
    // The lock is taken on the index, so there is nothing to lock when the index could be neither
    // opened nor created.
    EXPECT_EQ(files.count("lock"), row.file == INDEX_FILE_NAME ? 0 : 1);
    EXPECT_EQ(files.open_handles(), 0);
    EXPECT_FALSE(dir.exists(row.file));
    EXPECT_EQ(dir.read(other), other_before);
    expect_screen_back(console, "15");
  }
}

TEST_F(StoredNotes, AnotherCopyHoldingTheNotesIsReportedAndNothingChanges) {
  const std::string index_path = dir.path() + "/" + INDEX_FILE_NAME;
  // A flock lock belongs to the open file description, not to the process, so this separate open
  // conflicts with the visit's own just as another program would.
  const int other_copy = ::open(index_path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other_copy, 0);
  ASSERT_EQ(::flock(other_copy, LOCK_EX | LOCK_NB), 0);
  {
    FaultFileLayer files(dir.files());
    RecordingConsole console;
    // These keys would type and store a whole note if the visit got past the lock, so unchanged
    // files show that it did not.
    const VisitResult r =
        visit_day(console, files, 1992, MAR, "20", note_keys("0800", {"not now", "", "", ""}));
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(console.messages,
              std::vector<std::string>{
                  "Notes are in use by another copy of the program -- index.n$t --"});
    EXPECT_EQ(files.count("read"), 0);
    EXPECT_EQ(files.count("write"), 0);
    // The lock is tried between the two opens: a refused lock ends the visit before the note file
    // is touched.
    EXPECT_EQ(files.count("open", NOTES_FILE_NAME), 0);
    EXPECT_EQ(files.open_handles(), 0);
    expect_files_unchanged();
    expect_screen_back(console, "20");
  }
  ::close(other_copy);
  // Once the other copy is gone, the notes can be written, and the lock taken
  // for that visit is given back when it ends.
  RecordingConsole console;
  const VisitResult r =
      visit_day(console, dir.files(), 1992, MAR, "20", note_keys("0800", {"now", "", "", ""}));
  ASSERT_TRUE(r.returned);
  EXPECT_TRUE(console.messages.empty());
  // Five notes from the fixture and the one just typed.
  EXPECT_EQ(notes_in(dir).size(), 6u);
  const int after = ::open(index_path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(after, 0);
  // The file layer in dir is still alive here, so the lock can only be free if the visit itself
  // released it. LOCK_NB makes a kept lock fail at once instead of hanging the test.
  EXPECT_EQ(::flock(after, LOCK_EX | LOCK_NB), 0) << "the visit kept its lock";
  ::close(after);
}

// A lock held by another copy stops the visit, but a file system without locks must not make the
// notes unusable: the visit goes on unlocked, shows no message and stores the sixth note.
TEST_F(StoredNotes, ALockTheFileSystemCannotGiveDoesNotStopTheNotes) {
  FaultFileLayer files(dir.files());
  files.fail_lock(ENOLCK);
  RecordingConsole console;
  const VisitResult r =
      visit_day(console, files, 1992, MAR, "20", note_keys("0800", {"no locks here", "", "", ""}));
  ASSERT_TRUE(r.returned);
  EXPECT_TRUE(console.messages.empty());
  EXPECT_EQ(notes_in(dir).size(), 6u);
}

}  // namespace
