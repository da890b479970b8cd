#pragma once
// The note files opened for reading only, so that nothing the tool does can
// change them: every call that would write or create fails with EROFS.

#include "notes/file_layer.hpp"

class ReadOnlyFileLayer : public PosixFileLayer {
 public:
  // Files are named relative to directory_fd (AT_FDCWD: the current directory).
  explicit ReadOnlyFileLayer(int directory_fd);

  int open_existing(const char* name, int& handle) override;
  int create_new(const char* name, int& handle) override;
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override;
  int sync(int handle) override;
  int try_lock(int handle) override;
  int truncate(int handle, std::int64_t size) override;
  int remove_if_empty(const char* name, int handle) override;
};

// A directory opened for the tool's --dir, closed on destruction.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle();
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // Opens path as a directory; returns 0 or errno.
  int open(const char* path);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};
