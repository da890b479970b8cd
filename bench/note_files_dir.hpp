#pragma once
// A scratch directory for a benchmark's note files: made under $TMPDIR for the
// run, removed at its end with everything the benchmark put there (the note
// files, a state file, an input, a vdir, an output).

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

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
    if (fd >= 0) ::close(fd);
    if (keep || path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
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
