/*
 * Makes a uniquely named directory under TMPDIR, or under /tmp when that is unset or empty, and
 * keeps a descriptor on it until the destructor empties and removes it.
 */
#pragma once
// A fresh directory for one test's note files, removed with them afterwards.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/perpcal-rel-XXXXXX";
    // mkdtemp writes the final name over the X characters in path_ itself.
    if (!::mkdtemp(path_.data())) std::abort();
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~ScratchDir() {
    // Must come first: clear unlinks through fd_, and rmdir refuses a directory that still has
    // entries.
    clear();
    ::close(fd_);
    ::rmdir(path_.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Removes every file (and empty directory) inside.
  void clear() {
    DIR* d = ::opendir(path_.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // Plain unlinkat refuses a directory, so a failure is retried as a directory removal.
      if (::unlinkat(fd_, name.c_str(), 0) != 0) ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(d);
  }

 private:
  std::string path_;
  int fd_ = -1;
};
