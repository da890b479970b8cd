#include "notes/file_layer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PosixFileLayer::PosixFileLayer(int directory_fd) : directory_fd_(directory_fd) {}
PosixFileLayer::PosixFileLayer() : directory_fd_(AT_FDCWD) {}

int open_regular_file(int directory_fd, const char* name, int access, int& handle) {
  handle = -1;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
  int fd;
  do {
    fd = ::openat(directory_fd, name, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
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
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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

void PosixFileLayer::close(int handle) {
  if (handle >= 0) ::close(handle);
}

int PosixFileLayer::truncate(int handle, std::int64_t size) {
  while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    return errno;
  }
  return 0;
}
