/*
 * Does all work on the folder's files relative to one directory descriptor, so the calls keep to
 * the same folder even if its path is renamed meanwhile. open() must come first, as it stores the
 * path; the descriptor may stay at -1 until replace() makes the folder, and until then listing
 * finds nothing and removing does nothing. list(), read() and replace() each hand out marks built
 * the same way, so a caller can compare them across calls.
 */
#include "notes_tool/vdir.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "notes_tool/file_replace.hpp"

namespace {

// The leading dot keeps a half-written file out of what vdir_file_name accepts, and both parts
// together let list() recognise a leftover: "a.ics" is written as ".perpcal-a.ics.tmp".
constexpr std::string_view TEMP_PREFIX = ".perpcal-";
constexpr std::string_view TEMP_SUFFIX = ".tmp";

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns become 2000000005.
VdirMark mark_of(const struct stat& info) {
  return {static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

// More than four characters rules out a bare ".ics". A slash would lead out of the folder, and a
// NUL would cut the name short in the system calls.
bool vdir_file_name(std::string_view name) {
  return name.size() > 4 && name.front() != '.' && ends_with(name, ".ics") &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Vdir::~Vdir() {
  if (fd_ >= 0) ::close(fd_);
}

int Vdir::open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) return 0;  // made by the first file put there
  return fd_ < 0 ? errno : 0;
}

int Vdir::create() {
  if (fd_ >= 0) return 0;
  // EEXIST is fine, as someone else may have made the folder since open(); O_DIRECTORY then
  // refuses anything that is not a folder.
  if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd_ < 0 ? errno : 0;
}

int Vdir::list(std::vector<VdirEntry>& entries) {
  entries.clear();
  if (fd_ < 0) return 0;
  // closedir closes the descriptor it was given, so it gets a copy and fd_ stays open. The copy
  // shares its read position with fd_, hence the rewind before reading.
  const int copy = ::dup(fd_);
  if (copy < 0) return errno;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
  if (!dir) {
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(copy);
    return err;
  }
  ::rewinddir(dir.get());
  // readdir returns null both at the end and on an error; only errno tells them apart.
  errno = 0;
  bool removed = false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, TEMP_PREFIX.size()) == TEMP_PREFIX && ends_with(name, TEMP_SUFFIX)) {
      // A replace that was stopped before its rename: the old file still stands.
      removed = ::unlinkat(fd_, entry->d_name, 0) == 0 || removed;
      continue;
    }
    if (!vdir_file_name(name)) continue;
    struct stat info{};
    if (::fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
    entries.push_back({std::string(name), mark_of(info), S_ISLNK(info.st_mode)});
    errno = 0;
  }
  if (errno != 0) return errno;
  // readdir gives names in no set order.
  std::sort(entries.begin(), entries.end(),
            [](const VdirEntry& a, const VdirEntry& b) { return a.name < b.name; });
  return removed ? sync_folder() : 0;
}

int Vdir::read(const std::string& name, std::string& bytes, VdirMark& mark) {
  if (fd_ < 0) return ENOENT;
  // O_NONBLOCK keeps the open from hanging on a named pipe, which the check for a regular file
  // then turns away.
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat info{};
  // Taken from the open descriptor, so mark and bytes belong to the same file even if the name is
  // replaced meanwhile.
  int err = ::fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EINVAL : 0;
  if (err == 0 && info.st_size > VDIR_FILE_LIMIT) err = EFBIG;
  bytes.clear();
  if (err == 0) {
    mark = mark_of(info);
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        break;
      }
      // The file shrank after fstat; bytes is cut to what was read.
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return err;
}

// The name is checked before the folder is made, so a bad one leaves nothing behind. mark is set
// only on success.
int Vdir::replace(const std::string& name, std::string_view bytes, VdirMark& mark) {
  if (!vdir_file_name(name)) return EINVAL;
  if (int err = create(); err != 0) return err;
  const std::string temp = std::string(TEMP_PREFIX) + name + std::string(TEMP_SUFFIX);
  struct stat info{};
  if (int err = replace_file_at(fd_, temp, name, bytes, 0600, &info); err != 0) return err;
  mark = mark_of(info);
  return 0;
}

// A file already gone counts as removed, and the folder is flushed even then.
int Vdir::remove(const std::string& name) {
  if (fd_ < 0) return 0;
  if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return sync_folder();
}

int Vdir::sync_folder() { return ::fsync(fd_) != 0 ? errno : 0; }
