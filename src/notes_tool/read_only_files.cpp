#include "notes_tool/read_only_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFileLayer::ReadOnlyFileLayer(int directory_fd) : directory_fd_(directory_fd) {}

int ReadOnlyFileLayer::open_existing(const char* name, int& handle) {
  handle = -1;
  // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
  int fd;
  do {
    fd = ::openat(directory_fd_, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
  handle = fd;
  return 0;
}

int ReadOnlyFileLayer::create_new(const char*, int& handle) {
  handle = -1;
  return EROFS;
}

int ReadOnlyFileLayer::read_at(int handle, std::int64_t offset, void* data, std::size_t len,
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

int ReadOnlyFileLayer::write_at(int, std::int64_t, const void*, std::size_t) { return EROFS; }

int ReadOnlyFileLayer::file_size(int handle, std::int64_t& size) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int ReadOnlyFileLayer::sync(int) { return 0; }

int ReadOnlyFileLayer::try_lock(int) { return 0; }

void ReadOnlyFileLayer::close(int handle) {
  if (handle >= 0) ::close(handle);
}

DirectoryHandle::~DirectoryHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int DirectoryHandle::open(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return 0;
}
