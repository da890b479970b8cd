#pragma once
// A fresh directory under $TMPDIR for one test's files, removed with everything
// in it when the test is done. Names are relative to it; reads never wait on a
// FIFO, so a test can plant one as a note file.

#include <cstdint>
#include <string>
#include <vector>

class ScratchDir {
 public:
  // prefix names the directory (e.g. "perpcal-notes"), so a leftover says whose it is.
  explicit ScratchDir(const char* prefix = "perpcal-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  bool exists(const std::string& name) const;
  // The bytes of a regular file; empty when it is missing or not a regular file.
  std::vector<std::uint8_t> read(const std::string& name) const;
  // Replaces name with a new file of exactly these bytes.
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  // The names inside, sorted.
  std::vector<std::string> names() const;
  // Removes everything inside (directories too), leaving the directory itself.
  void clear() const;

 private:
  std::string path_;
  int fd_ = -1;
};
