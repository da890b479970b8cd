/*
 * Gives a test its own temporary directory, which the destructor empties and removes. The
 * constructor creates it and keeps a descriptor, and file access goes through that descriptor,
 * except that names opens the path. The destructor needs the descriptor for clear, so it closes it
 * only afterwards.
 */
#include "support/scratch_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Removes everything below the directory dir_fd, sub-directories first.
void remove_entries(int dir_fd) {
  // closedir also closes the descriptor under the stream, so the walk uses a copy and dir_fd stays
  // open for the deletions.
  const int list_fd = ::dup(dir_fd);
  DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (!d) {
    // fdopendir takes the descriptor over only when it succeeds.
    if (list_fd >= 0) ::close(list_fd);
    return;
  }
  ::rewinddir(d);  // the copy shares the directory's offset, left at the end by an earlier walk
  // Names are collected first, because deleting during a readdir walk leaves it unspecified which
  // entries still turn up.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    // O_NOFOLLOW keeps the walk from entering the target of a link that could not be unlinked.
    const int sub = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    ::fchmod(sub, 0700);  // a test may have taken the write permission away
    remove_entries(sub);
    ::close(sub);
    ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

ScratchDir::ScratchDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the six X in path_ itself, so path_ holds the real name from here on.
  if (!::mkdtemp(path_.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) std::abort();
}

ScratchDir::~ScratchDir() {
  ::fchmod(fd_, 0700);
  clear();
  ::close(fd_);
  ::rmdir(path_.c_str());
}

bool ScratchDir::exists(const std::string& name) const {
  struct stat st;
  // Looks at a link itself, so a dangling one exists too.
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::uint8_t> ScratchDir::read(const std::string& name) const {
  std::vector<std::uint8_t> bytes;
  // O_NONBLOCK keeps the open from hanging on a FIFO. A missing, non-regular or empty file gives
  // an empty vector.
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

void ScratchDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  ::unlinkat(fd_, name.c_str(), 0);
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(name.c_str());
    std::abort();
  }
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // readdir returns names in no set order; sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchDir::clear() const { remove_entries(fd_); }
