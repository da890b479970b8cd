#pragma once
// A vdir: a folder of one .ics file per event, the form vdirsyncer keeps in
// step with a CalDAV server and khal reads. Files are listed with what tells a
// changed file from an unchanged one without reading it (size, change time,
// inode), read whole, replaced atomically (written beside under a hidden name,
// flushed, renamed over, the folder flushed) and removed with the folder
// flushed. Every call returns 0 or an errno value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file's identity as the folder shows it: equal marks mean the file was not
// touched.
struct VdirMark {
  std::int64_t size = -1;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const VdirMark&) const = default;
};

struct VdirEntry {
  std::string name;  // "UID.ics"
  VdirMark mark;
  // A symbolic link: listed, so that it is named, but never read or written
  // through; what it points to is not the folder's.
  bool link = false;
};

// The largest event file read; a larger one is left alone and reported.
inline constexpr std::int64_t VDIR_FILE_LIMIT = 4 << 20;

class Vdir {
 public:
  Vdir() = default;
  ~Vdir();
  Vdir(const Vdir&) = delete;
  Vdir& operator=(const Vdir&) = delete;

  // Opens path. A folder that does not exist lists empty and is made (one
  // level) only when a file is first put there, so that a run that writes
  // nothing leaves no folder behind.
  int open(const std::string& path);
  bool exists() const { return fd_ >= 0; }
  // The regular files and symbolic links named *.ics, in name order. Hidden
  // files, and files a replace left behind when it was stopped, are not
  // listed; those are removed.
  int list(std::vector<VdirEntry>& entries);
  // Reads a listed regular file whole (at most VDIR_FILE_LIMIT bytes: EFBIG
  // beyond; ELOOP for a symbolic link).
  int read(const std::string& name, std::string& bytes, VdirMark& mark);
  // Puts bytes under name, so that a reader sees the old file or the new one.
  int replace(const std::string& name, std::string_view bytes, VdirMark& mark);
  int remove(const std::string& name);
  int fd() const { return fd_; }

 private:
  int create();
  int sync_folder();
  std::string path_;
  int fd_ = -1;
};

// Whether name may be a file of the vdir: a plain name ending in .ics.
bool vdir_file_name(std::string_view name);
