// The names of the note files. A symbolic link is followed only when it and
// the file it names belong to the user running the program; otherwise the open
// fails with its message and the file the link names keeps every byte. A note
// file that another copy creates at the same moment is opened, not reported as
// a failed create. A save into files that lost their names meanwhile (removed,
// renamed or replaced) says so.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "notes/note_test_fixture.hpp"

namespace {

constexpr uid_t OTHER_USER = 65534;  // nobody

// The bytes a file had before the visit, kept where a link points.
const Bytes PRECIOUS = [] {
  const std::string text = "precious data of the user, 41 bytes long\n";
  return Bytes(text.begin(), text.end());
}();

bool owned_by_other(const ScratchDir& dir, const char* name) {
  return ::fchownat(dir.fd(), name, OTHER_USER, OTHER_USER, AT_SYMLINK_NOFOLLOW) == 0;
}

bool has_message(const RecordingConsole& console, const std::string& text) {
  return std::find(console.messages.begin(), console.messages.end(), text) !=
         console.messages.end();
}

bool window_shown(const RecordingConsole& console) {
  return std::any_of(console.frames.begin(), console.frames.end(),
                     [](const RecordingConsole::Frame& f) { return frame_chars(f, 10, 20, 6) == "TIME :"; });
}

struct LinkCase {
  const char* name;
  const char* link_name;   // the note file that is a link
  bool link_of_other;      // the link belongs to another user
  bool target_of_other;    // the file it names belongs to another user
  bool dangling;           // it names nothing
  bool sticky_shared_dir;  // the notes' directory is world-writable and sticky
  bool followed;           // the note goes through the link
};

}  // namespace

TEST(NoteFileNames, FollowedOnlyWhenLinkAndFileAreTheUsers) {
  const LinkCase cases[] = {
      {"own link to own note file", NOTES_FILE_NAME, false, false, false, false, true},
      {"own link to own index", INDEX_FILE_NAME, false, false, false, false, true},
      {"own link to another user's file", NOTES_FILE_NAME, false, true, false, false, false},
      {"another user's link in a sticky shared directory", NOTES_FILE_NAME, true, false, false,
       true, false},
      {"another user's index link in a sticky shared directory", INDEX_FILE_NAME, true, false,
       false, true, false},
      {"own dangling link", NOTES_FILE_NAME, false, false, true, false, false},
      {"another user's dangling link in a sticky shared directory", NOTES_FILE_NAME, true, false,
       true, true, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    NoteDir dir;
    ScratchDir elsewhere("perpcal-link-target");
    // A target that holds notes already, for the links that are followed: the
    // note is added to it and its note stays reachable.
    NoteDir seeded;
    seed_note(seeded, 1992, 2, "15", "0900", {"seeded", "", "", ""});
    const Bytes target_before =
        c.followed ? seeded.read(c.link_name) : (c.dangling ? Bytes{} : PRECIOUS);
    if (!c.dangling) elsewhere.write("target", target_before);
    if (c.followed) {
      // The other file of the pair, so that the link's file is read as it was written.
      const char* other = std::string(c.link_name) == NOTES_FILE_NAME ? INDEX_FILE_NAME : NOTES_FILE_NAME;
      dir.write(other, seeded.read(other));
    }
    ASSERT_EQ(::symlinkat(elsewhere.file("target").c_str(), dir.fd(), c.link_name), 0);
    if (c.sticky_shared_dir) {
      ASSERT_EQ(::fchmod(dir.fd(), 01777), 0);
    }
    if ((c.link_of_other && !owned_by_other(dir, c.link_name)) ||
        (c.target_of_other && !owned_by_other(elsewhere, "target"))) {
      std::printf("%s: skipped, files of another user cannot be made here\n", c.name);
      continue;
    }

    RecordingConsole console;
    // A followed link leads to the seeded day, where F3 adds a note; a refused
    // one gets its messages answered.
    std::vector<KeyEvent> keys = note_keys("1000", {"through", "", "", ""});
    keys.insert(keys.begin(), c.followed ? 1 : 4, key_scan(c.followed ? scan::F3 : scan::ENTER));
    const VisitResult r = visit_day(console, dir.files(), 1992, 2, "15", keys);
    ASSERT_TRUE(r.returned);

    const Bytes target_after = elsewhere.read("target");
    if (c.followed) {
      EXPECT_TRUE(window_shown(console));
      // The pair as the calendar sees it: the link's file read through the link.
      NoteDir view;
      for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME})
        view.write(name, std::string(name) == c.link_name ? target_after : dir.read(name));
      const ReachableNotes reached = reachable_notes(view);
      EXPECT_TRUE(reached.problems.empty());
      ASSERT_EQ(reached.notes.size(), 2u) << "the note did not go through the link";
      EXPECT_NE(reached.notes[0].find("seeded"), std::string::npos);
      EXPECT_NE(reached.notes[1].find("through"), std::string::npos);
    } else {
      EXPECT_FALSE(window_shown(console));
      EXPECT_TRUE(has_message(console, message_open(c.link_name)) ||
                  has_message(console, message_of("create", c.link_name)));
      EXPECT_EQ(target_after, target_before) << "the file behind the link was changed";
      EXPECT_EQ(elsewhere.exists("target"), !c.dangling) << "a file was made behind the link";
    }
    struct stat st;
    ASSERT_EQ(::fstatat(dir.fd(), c.link_name, &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    ::fchmod(dir.fd(), 0700);
  }
}

namespace {

// Another copy of the program creates each missing file just before this one
// tries: its exclusive create finds the file there.
class LateCreateLayer : public PosixFileLayer {
 public:
  explicit LateCreateLayer(int dir) : PosixFileLayer(dir) {}
  int create_new(const char* name, int& handle) override {
    int other = -1;
    if (PosixFileLayer::create_new(name, other) == 0) close(other);
    return PosixFileLayer::create_new(name, handle);
  }
};

}  // namespace

TEST(NoteFileNames, FileCreatedMeanwhileByAnotherCopyIsOpened) {
  NoteDir dir;
  LateCreateLayer files(dir.fd());
  RecordingConsole console;
  const std::vector<KeyEvent> keys =
      std::vector<KeyEvent>{key_scan(scan::ENTER), key_scan(scan::ENTER)} +
      note_keys("0800", {"first", "", "", ""});
  const VisitResult r = visit_day(console, files, 1992, 2, "15", keys);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(console.messages,
            (std::vector<std::string>{message_open(INDEX_FILE_NAME), message_open(NOTES_FILE_NAME)}));
  EXPECT_TRUE(window_shown(console));
  EXPECT_EQ(reachable_notes(dir).notes.size(), 1u);
}

namespace {

// Commands that made the index and found nothing to store take it away again
// just after this visit opened it and before its lock was tried: the first
// times tries of the lock each find their index taken away, and all but the
// last find a new one made meanwhile by the next such command.
class TakenAwayBeforeTheLockLayer : public PosixFileLayer {
 public:
  explicit TakenAwayBeforeTheLockLayer(int dir, int times = 1) : PosixFileLayer(dir), times_(times) {}
  int try_lock(int handle) override {
    if (tries_ < times_) {
      ++tries_;
      ::unlinkat(directory_fd_, INDEX_FILE_NAME, 0);
      if (tries_ < times_) {
        const int made = ::openat(directory_fd_, INDEX_FILE_NAME, O_CREAT | O_EXCL | O_RDWR, 0600);
        if (made >= 0) ::close(made);
      }
    }
    return PosixFileLayer::try_lock(handle);
  }

 private:
  int times_;
  int tries_ = 0;
};

}  // namespace

TEST(NoteFileNames, AnIndexTakenAwayBeforeItsLockIsOpenedAgain) {
  NoteDir dir;
  dir.write(INDEX_FILE_NAME, {});
  dir.write(NOTES_FILE_NAME, {});
  TakenAwayBeforeTheLockLayer files(dir.fd());
  RecordingConsole console;
  const std::vector<KeyEvent> keys =
      std::vector<KeyEvent>{key_scan(scan::ENTER)} + note_keys("0800", {"first", "", "", ""});
  const VisitResult r = visit_day(console, files, 1992, 2, "15", keys);
  ASSERT_TRUE(r.returned);
  // The index is missing now, and is made as a missing one is.
  EXPECT_EQ(console.messages, (std::vector<std::string>{message_open(INDEX_FILE_NAME)}));
  EXPECT_TRUE(window_shown(console));
  EXPECT_EQ(reachable_notes(dir).notes.size(), 1u);
}

// Each index opened again may be taken away too: the visit goes on only with
// an index that has its name, and gives up after a few of them.
TEST(NoteFileNames, AnIndexTakenAwayAgainAndAgainIsNeverWrittenUnnamed) {
  const struct {
    const char* name;
    int times;
    bool shown;
  } rows[] = {
      {"taken away twice, the second gone for good", 2, true},
      {"taken away every time", 3, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NoteDir dir;
    dir.write(INDEX_FILE_NAME, {});
    dir.write(NOTES_FILE_NAME, {});
    TakenAwayBeforeTheLockLayer files(dir.fd(), row.times);
    RecordingConsole console;
    const std::vector<KeyEvent> keys =
        std::vector<KeyEvent>{key_scan(scan::ENTER)} + note_keys("0800", {"first", "", "", ""});
    const VisitResult r = visit_day(console, files, 1992, 2, "15", keys);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(window_shown(console), row.shown);
    if (row.shown) {
      // The second index is gone too, so the name is made again.
      EXPECT_EQ(console.messages, (std::vector<std::string>{message_open(INDEX_FILE_NAME)}));
      EXPECT_EQ(reachable_notes(dir).notes.size(), 1u);
    } else {
      EXPECT_EQ(console.messages,
                (std::vector<std::string>{"Error has occurred: file no longer in the directory -- " +
                                          std::string(INDEX_FILE_NAME) + " --"}));
      EXPECT_EQ(dir.read(NOTES_FILE_NAME).size(), 0u);
    }
  }
}

namespace {

// What happens to the note files' names while the note screen is open, just
// before the note is written.
enum class NameLoss {
  removed,   // both names taken away (their directory removed, say)
  renamed,   // the file moved to another name
  replaced,  // the file moved aside and a copy of it put under its name, as a
             // backup or sync program does
};

class NameLostMeanwhileLayer : public PosixFileLayer {
 public:
  NameLostMeanwhileLayer(const NoteDir& dir, NameLoss loss, const char* file)
      : PosixFileLayer(dir.fd()), dir_(dir), loss_(loss), file_(file) {}
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override {
    if (!done_) {
      done_ = true;
      lose_name();
    }
    return PosixFileLayer::write_at(handle, offset, data, len);
  }

  // Where a renamed or replaced file went.
  static std::string moved_name(const char* file) { return std::string(file) + ".moved"; }

 private:
  void lose_name() {
    if (loss_ == NameLoss::removed) {
      ::unlinkat(directory_fd_, INDEX_FILE_NAME, 0);
      ::unlinkat(directory_fd_, NOTES_FILE_NAME, 0);
      return;
    }
    const std::string moved = moved_name(file_);
    ::renameat(directory_fd_, file_, directory_fd_, moved.c_str());
    if (loss_ == NameLoss::replaced) dir_.write(file_, dir_.read(moved));
  }

  const NoteDir& dir_;
  NameLoss loss_;
  const char* file_;
  bool done_ = false;
};

}  // namespace

// A save into a file that no name in the directory reaches any more is
// reported, naming the file, instead of passing for a stored note: the next
// start would not show it. Either way of saving: F3 on a day with a note
// (only the note file is written) or the first note of a new day (both). The
// moved file still holds what was saved, and the file now under the name is
// left as it was put there.
TEST(NoteFileNames, SaveIntoFilesThatLostTheirNamesIsReported) {
  const struct {
    const char* name;
    NameLoss loss;
    const char* file;      // the file that lost its name
    const char* reported;  // the file the message names
    bool add_with_f3;      // else the first note of a new day
  } rows[] = {
      {"both removed, F3", NameLoss::removed, nullptr, INDEX_FILE_NAME, true},
      {"the index renamed, F3", NameLoss::renamed, INDEX_FILE_NAME, INDEX_FILE_NAME, true},
      {"the note file renamed, new day", NameLoss::renamed, NOTES_FILE_NAME, NOTES_FILE_NAME,
       false},
      {"the index replaced by a copy, new day", NameLoss::replaced, INDEX_FILE_NAME,
       INDEX_FILE_NAME, false},
      {"the note file replaced by a copy, F3", NameLoss::replaced, NOTES_FILE_NAME,
       NOTES_FILE_NAME, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NoteDir dir;
    seed_note(dir, 1992, 2, "15", "0900", {"kept", "", "", ""});
    const Bytes before = row.file ? dir.read(row.file) : Bytes{};
    NameLostMeanwhileLayer files(dir, row.loss, row.file);
    RecordingConsole console;
    std::vector<KeyEvent> keys =
        note_keys("1000", {"added", "", "", ""}) + std::vector<KeyEvent>{key_scan(scan::ENTER)};
    std::vector<std::string> messages;
    if (row.add_with_f3) {
      keys.insert(keys.begin(), key_scan(scan::F3));
      messages.push_back(DAY_PROMPT_TEXT);
    }
    messages.push_back("Error has occurred: file no longer in the directory -- " +
                       std::string(row.reported) + " --");
    const VisitResult r = visit_day(console, files, 1992, 2, row.add_with_f3 ? "15" : "16", keys);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.keys_left, 0u) << "no message waited for its key";
    EXPECT_EQ(console.messages, messages);
    if (row.loss == NameLoss::removed) continue;

    EXPECT_EQ(dir.exists(row.file), row.loss == NameLoss::replaced);
    EXPECT_EQ(dir.read(row.file), row.loss == NameLoss::replaced ? before : Bytes{});
    NoteDir moved;
    for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME})
      moved.write(name, dir.read(name == std::string(row.file)
                                     ? NameLostMeanwhileLayer::moved_name(name)
                                     : std::string(name)));
    const ReachableNotes saved = reachable_notes(moved);
    EXPECT_TRUE(saved.problems.empty());
    ASSERT_EQ(saved.notes.size(), 2u);
    EXPECT_NE(saved.notes[0].find("kept"), std::string::npos);
    EXPECT_NE(saved.notes[1].find("added"), std::string::npos);
  }
}
