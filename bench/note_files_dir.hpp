#pragma once
// A scratch directory for a benchmark's two note files: made under $TMPDIR for
// the run, removed with the two files at its end.

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "notes/note_format.hpp"

struct NoteFilesDirectory {
  std::string path;
  int fd = -1;
  bool keep = false;  // set to leave the directory and its files behind

  // "$TMPDIR/PREFIX-XXXXXX".
  explicit NoteFilesDirectory(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return;
    path = name.data();
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  }
  ~NoteFilesDirectory() {
    if (keep) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd >= 0) {
      ::unlinkat(fd, INDEX_FILE_NAME, 0);
      ::unlinkat(fd, NOTES_FILE_NAME, 0);
      ::close(fd);
    }
    if (!path.empty()) ::rmdir(path.c_str());
  }
  NoteFilesDirectory(const NoteFilesDirectory&) = delete;
  NoteFilesDirectory& operator=(const NoteFilesDirectory&) = delete;
};

// Writes all len bytes or returns false.
inline bool write_all(int fd, const void* data, std::size_t len) {
  const auto* bytes = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = ::write(fd, bytes, len);
    if (n <= 0) return false;
    bytes += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}
