/*
 * Makes a scratch directory under TMPDIR, or /tmp when that is unset or empty, on the first call
 * and hands the same descriptor to later calls; an atexit handler empties and removes it, which an
 * abort skips.
 */
#include "fuzz_directory.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "notes/note_format.hpp"

namespace {

char directory_path[256];
int directory_fd = -1;

void remove_directory() {
  if (directory_fd < 0) return;
  ::unlinkat(directory_fd, INDEX_FILE_NAME, AT_REMOVEDIR);
  ::unlinkat(directory_fd, INDEX_FILE_NAME, 0);
  ::unlinkat(directory_fd, NOTES_FILE_NAME, AT_REMOVEDIR);
  ::unlinkat(directory_fd, NOTES_FILE_NAME, 0);
  ::close(directory_fd);
  ::rmdir(directory_path);
}

}  // namespace

int fuzz_directory_fd() {
  if (directory_fd >= 0) return directory_fd;
  const char* tmp = std::getenv("TMPDIR");
  std::snprintf(directory_path, sizeof directory_path, "%s/perpcal-fuzz-XXXXXX",
                tmp && *tmp ? tmp : "/tmp");
  if (!::mkdtemp(directory_path)) {
    std::perror("mkdtemp");
    std::abort();
  }
  directory_fd = ::open(directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) {
    std::perror("open scratch directory");
    std::abort();
  }
  std::atexit(remove_directory);
  return directory_fd;
}
