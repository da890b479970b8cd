// Note files that cannot be used: a name taken by a directory, files and a
// directory that refuse writing, a file the layer cannot open. The note screen
// must say so on the bottom line, come back with the caller's screen as it was,
// and leave every existing file as it found it.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <vector>

#include "reliability/note_loss.hpp"
#include "reliability/note_session.hpp"
#include "support/scratch_dir.hpp"

namespace {

// Sets or clears the immutable flag of name in dir (or of dir itself for "");
// false when the file system has no such flag.
bool set_immutable(int dir, const char* name, bool on) {
  const int fd = *name ? ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : ::dup(dir);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// Makes files (or the directory itself, for "") refuse writing and undoes it on
// every way out of a test: the immutable flag, which holds even for root, or
// without the right to set it, a mode without write permission, which holds for
// anyone else.
class ReadOnlyGuard {
 public:
  explicit ReadOnlyGuard(int dir) : dir_(dir) {}
  ~ReadOnlyGuard() {
    for (const Made& m : made_) {
      if (m.immutable) {
        set_immutable(dir_, m.name.c_str(), false);
      } else if (m.name.empty()) {
        ::fchmod(dir_, m.mode);
      } else {
        ::fchmodat(dir_, m.name.c_str(), m.mode, 0);
      }
    }
  }
  bool add(const char* name) {
    if (set_immutable(dir_, name, true)) {
      made_.push_back({name, true, 0});
      return true;
    }
    struct stat st;
    if (::geteuid() == 0 || ::fstatat(dir_, *name ? name : ".", &st, 0) != 0) return false;
    const mode_t read_only = st.st_mode & 07555;
    if ((*name ? ::fchmodat(dir_, name, read_only, 0) : ::fchmod(dir_, read_only)) != 0) return false;
    made_.push_back({name, false, static_cast<mode_t>(st.st_mode & 07777)});
    return true;
  }

 private:
  struct Made {
    std::string name;
    bool immutable;
    mode_t mode;
  };
  int dir_;
  std::vector<Made> made_;
};

// A layer that cannot open one of the files (as for a file without read
// permission) and finds it existing when asked to create it.
class RefusingFileLayer : public PosixFileLayer {
 public:
  RefusingFileLayer(int dir, const char* refused) : PosixFileLayer(dir), refused_(refused) {}
  int open_existing(const char* name, int& handle) override {
    if (std::strcmp(name, refused_) == 0) {
      handle = -1;
      return EACCES;
    }
    return PosixFileLayer::open_existing(name, handle);
  }
  int create_new(const char* name, int& handle) override {
    if (std::strcmp(name, refused_) == 0) {
      handle = -1;
      return EEXIST;
    }
    return PosixFileLayer::create_new(name, handle);
  }

 private:
  const char* refused_;
};

struct Entry {
  std::string name;
  bool directory;
  std::vector<std::uint8_t> bytes;
};

std::vector<Entry> entries(int dir) {
  std::vector<Entry> out;
  for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME}) {
    struct stat st;
    if (::fstatat(dir, name, &st, 0) != 0) continue;
    out.push_back({name, S_ISDIR(st.st_mode), read_whole_file(dir, name)});
  }
  return out;
}

bool same_entries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].directory != b[i].directory || a[i].bytes != b[i].bytes)
      return false;
  return true;
}

void write_two_notes(int dir) {
  PosixFileLayer files(dir);
  run_note_session(files, dir, 1992, 2, 15, note_keys("0900", {"kept", "", "", ""}));
  run_note_session(files, dir, 1993, 0, 1, note_keys("0001", {"also kept", "", "", ""}));
}

struct Case {
  const char* name;
  // Makes the files unusable; false when the file system cannot (then skipped).
  std::function<bool(int dir, ReadOnlyGuard& guard)> setup;
  const char* file_named;  // the file the message must name
  const char* refused;     // the file the layer refuses to open, or nullptr
  bool may_create_notes;   // whether notes.d$t may appear (the index is unusable)
};

}  // namespace

TEST(UnusableFiles, MessageAndNothingLostOrCreated) {
  const Case cases[] = {
      {"index name is a directory", [](int dir, ReadOnlyGuard&) {
         return ::mkdirat(dir, INDEX_FILE_NAME, 0755) == 0;
       }, INDEX_FILE_NAME, nullptr, true},
      {"notes name is a directory beside an index", [](int dir, ReadOnlyGuard&) {
         write_two_notes(dir);
         ::unlinkat(dir, NOTES_FILE_NAME, 0);
         return ::mkdirat(dir, NOTES_FILE_NAME, 0755) == 0;
       }, NOTES_FILE_NAME, nullptr, false},
      {"both files read-only", [](int dir, ReadOnlyGuard& guard) {
         write_two_notes(dir);
         return guard.add(INDEX_FILE_NAME) && guard.add(NOTES_FILE_NAME);
       }, INDEX_FILE_NAME, nullptr, false},
      {"notes file read-only", [](int dir, ReadOnlyGuard& guard) {
         write_two_notes(dir);
         return guard.add(NOTES_FILE_NAME);
       }, NOTES_FILE_NAME, nullptr, false},
      {"read-only directory, no files yet", [](int, ReadOnlyGuard& guard) {
         return guard.add("");
       }, INDEX_FILE_NAME, nullptr, false},
      {"index cannot be opened", [](int dir, ReadOnlyGuard&) {
         write_two_notes(dir);
         return true;
       }, INDEX_FILE_NAME, INDEX_FILE_NAME, false},
      {"notes cannot be opened", [](int dir, ReadOnlyGuard&) {
         write_two_notes(dir);
         return true;
       }, NOTES_FILE_NAME, NOTES_FILE_NAME, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("perpcal-rel");
    ReadOnlyGuard guard(dir.fd());
    if (!c.setup(dir.fd(), guard)) {
      // Root on a file system without the immutable flag: nothing can refuse it.
      std::printf("%s: skipped, the files cannot be made read-only here\n", c.name);
      continue;
    }
    const std::vector<Entry> before = entries(dir.fd());
    std::vector<KeyEvent> keys = note_keys("1000", {"new", "", "", ""});
    for (int i = 0; i < 20; ++i) keys.push_back(key_scan(scan::ENTER));
    PosixFileLayer posix(dir.fd());
    RefusingFileLayer refusing(dir.fd(), c.refused ? c.refused : "");
    FileLayer& files = c.refused ? static_cast<FileLayer&>(refusing) : posix;
    const SessionResult result = run_note_session(files, dir.fd(), 1992, 5, 20, keys);
    ASSERT_TRUE(result.returned);
    EXPECT_TRUE(result.screen_restored);
    bool named = false;
    for (const std::string& m : result.messages) named = named || m.find(c.file_named) != std::string::npos;
    EXPECT_TRUE(named) << "no message named " << c.file_named;

    std::vector<Entry> after = entries(dir.fd());
    if (c.may_create_notes && after.size() == before.size() + 1 && after.back().name == NOTES_FILE_NAME &&
        after.back().bytes.empty())
      after.pop_back();
    EXPECT_TRUE(same_entries(before, after)) << "a file was created, changed or truncated";
  }
}
