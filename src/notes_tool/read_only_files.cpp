/*
 * Opens note files with O_RDONLY and refuses changes without a system call, and keeps the
 * directory descriptor for as long as its handle lives.
 */
#include "notes_tool/read_only_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFileLayer::ReadOnlyFileLayer(int directory_fd) : PosixFileLayer(directory_fd) {}

int ReadOnlyFileLayer::open_existing(const char* name, int& handle) {
  return open_regular_file(directory_fd_, name, O_RDONLY, handle);
}

int ReadOnlyFileLayer::create_new(const char*, int& handle) {
  handle = -1;
  return EROFS;
}

int ReadOnlyFileLayer::write_at(int, std::int64_t, const void*, std::size_t) { return EROFS; }
int ReadOnlyFileLayer::truncate(int, std::int64_t) { return EROFS; }
int ReadOnlyFileLayer::remove_if_empty(const char*, int) { return EROFS; }

// Nothing is written, so there is nothing to flush, and readers need no lock.
int ReadOnlyFileLayer::sync(int) { return 0; }
int ReadOnlyFileLayer::try_lock(int) { return 0; }

DirectoryHandle::~DirectoryHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int DirectoryHandle::open(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // The former descriptor is closed only once the new one is open, so a failed open leaves the
  // handle on the directory it had.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return 0;
}
