#include "notes_tool/file_replace.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "notes/file_layer.hpp"

int replace_file_at(int dir_fd, const std::string& temp, const std::string& name,
                    std::string_view bytes, mode_t mode, struct stat* written) {
  ::unlinkat(dir_fd, temp.c_str(), 0);
  int fd;
  do {
    fd = ::openat(dir_fd, temp.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // Positioned writes, checked, as for every other write to the note files.
  PosixFileLayer files(dir_fd);
  int err = files.write_at(fd, 0, bytes.data(), bytes.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err == 0 && written != nullptr && ::fstat(fd, written) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return err;
  }
  // The rename itself must reach the disk before anything relies on it; a
  // folder that cannot be flushed (EINVAL on some file systems) is taken as is.
  if (::fsync(dir_fd) != 0 && errno != EINVAL) return errno;
  return 0;
}
