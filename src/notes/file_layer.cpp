#include "notes/file_layer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PosixFileLayer::PosixFileLayer(int directory_fd) : directory_fd_(directory_fd) {}
PosixFileLayer::PosixFileLayer() : directory_fd_(AT_FDCWD) {}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// Opens name, which is a symbolic link, only when the link and the file it names
// both belong to the user running the program: in a shared directory another
// user's link could otherwise send the notes into any file this user may write.
// What is checked is the file actually opened, and the name is checked again
// afterwards, so a link swapped in meanwhile is refused too. -1 with errno set
// on failure (EACCES for a link that is refused).
int open_through_own_link(int directory_fd, const char* name, int flags) {
  const uid_t user = ::geteuid();
  struct stat link;
  if (::fstatat(directory_fd, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISLNK(link.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  if (link.st_uid != user) {
    errno = EACCES;
    return -1;
  }
  int fd;
  do {
    fd = ::openat(directory_fd, name, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat opened, link_now, named;
  const bool sound = ::fstat(fd, &opened) == 0 && opened.st_uid == user &&
                     ::fstatat(directory_fd, name, &link_now, AT_SYMLINK_NOFOLLOW) == 0 &&
                     same_file(link_now, link) &&
                     ::fstatat(directory_fd, name, &named, 0) == 0 && same_file(named, opened);
  if (!sound) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

int open_regular_file(int directory_fd, const char* name, int access, int& handle) {
  handle = -1;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
  const int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = ::openat(directory_fd, name, flags | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) fd = open_through_own_link(directory_fd, name, flags);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags >= 0) ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  handle = fd;
  return 0;
}

int PosixFileLayer::open_existing(const char* name, int& handle) {
  return open_regular_file(directory_fd_, name, O_RDWR, handle);
}

int PosixFileLayer::create_new(const char* name, int& handle) {
  handle = -1;
  int fd;
  do {
    fd = ::openat(directory_fd_, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int PosixFileLayer::read_at(int handle, std::int64_t offset, void* data, std::size_t len,
                            std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(data);
  while (got < len) {
    const ssize_t n = ::pread(handle, bytes + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int PosixFileLayer::write_at(int handle, std::int64_t offset, const void* data, std::size_t len) {
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(data);
  while (done < len) {
    const ssize_t n = ::pwrite(handle, bytes + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int PosixFileLayer::file_size(int handle, std::int64_t& size) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int PosixFileLayer::sync(int handle) {
  if (::fsync(handle) != 0 && errno != EINVAL) return errno;
  return 0;
}

int PosixFileLayer::try_lock(int handle) {
  while (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno;
  }
  return 0;
}

bool PosixFileLayer::unnamed(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 && st.st_nlink == 0;
}

bool PosixFileLayer::still_named(const char* name, int handle) {
  // The name is looked up as a later open would, following a link.
  struct stat opened, named;
  return ::fstat(handle, &opened) == 0 && ::fstatat(directory_fd_, name, &named, 0) == 0 &&
         same_file(opened, named);
}

void PosixFileLayer::close(int handle) {
  if (handle >= 0) ::close(handle);
}

int PosixFileLayer::remove_if_empty(const char* name, int handle) {
  struct stat opened, named;
  if (::fstat(handle, &opened) != 0) return errno;
  if (opened.st_size != 0 || opened.st_nlink == 0) return 0;
  if (::fstatat(directory_fd_, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (!same_file(opened, named)) return 0;
  return ::unlinkat(directory_fd_, name, 0) == 0 ? 0 : errno;
}

int PosixFileLayer::truncate(int handle, std::int64_t size) {
  while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    return errno;
  }
  return 0;
}
