#pragma once
// The note store's window on files: whole-buffer reads and writes at absolute
// offsets on files named relative to one directory. Every call returns 0 or an
// errno value, so a failure is a value the caller shows, never a surprise.
// Tests put a double behind it that fails the N-th write or cuts a file short.

#include <cerrno>
#include <cstddef>
#include <cstdint>

struct stat;

// Whether two files' status names the same file (device and inode).
bool same_file(const struct stat& a, const struct stat& b);

class FileLayer {
 public:
  virtual ~FileLayer() = default;

  // Opens an existing regular file for reading and writing; never creates one.
  // ENOENT when it does not exist; EISDIR or EINVAL (after nothing was read) when
  // the name is not a regular file (a directory, a FIFO, a device, a link to one);
  // EACCES for a symbolic link unless it and its file belong to the running user.
  virtual int open_existing(const char* name, int& handle) = 0;
  // Creates a new, empty regular file for reading and writing; EEXIST when the
  // name exists already (a symbolic link included, which is never followed), so
  // an existing file is never truncated.
  virtual int create_new(const char* name, int& handle) = 0;
  // Reads up to len bytes at offset; got receives how many were read (fewer at end of file).
  virtual int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
                      std::size_t& got) = 0;
  // Writes all len bytes at offset; a short write is reported as an error.
  virtual int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) = 0;
  // The file's length in bytes.
  virtual int file_size(int handle, std::int64_t& size) = 0;
  // Puts everything written so far on the disk.
  virtual int sync(int handle) = 0;
  // An advisory exclusive lock, without waiting; EWOULDBLOCK when another holds it.
  virtual int try_lock(int handle) = 0;
  // Whether the open file has lost its last name (removed, or its directory
  // removed, while open): what is written to it then reaches no later run.
  // A layer that cannot tell says it is still named.
  virtual bool unnamed(int /*handle*/) { return false; }
  // Whether name (through a link of the user's own, too) still leads to the
  // open file handle: not when the file was removed, renamed away, or another
  // file was put under its name while it was open, since a later run opens
  // what the name leads to. A layer that knows only unnamed asks that.
  virtual bool still_named(const char* /*name*/, int handle) { return !unnamed(handle); }
  // Closes the file (and its lock); a negative handle is ignored.
  virtual void close(int handle) = 0;
  // Cuts the file back to size bytes: only to take away what a failed write
  // left past the end. Layers that cannot say so.
  virtual int truncate(int /*handle*/, std::int64_t /*size*/) { return ENOTSUP; }
  // Takes name away while it still names the open file handle and that file is
  // empty: for a file made by this run that nothing was put in. Any other file
  // stays. Layers that cannot say so.
  virtual int remove_if_empty(const char* /*name*/, int /*handle*/) { return ENOTSUP; }
};

// Opens name (relative to directory_fd) with access (O_RDONLY or O_RDWR) if it is
// a regular file, without ever waiting on a FIFO: EISDIR for a directory, EINVAL
// for any other kind of file, EACCES for a symbolic link that is not the running
// user's or names a file that is not, else errno. handle is -1 unless 0 is returned.
int open_regular_file(int directory_fd, const char* name, int access, int& handle);

// The real files, named relative to a directory (AT_FDCWD: the current one).
class PosixFileLayer : public FileLayer {
 public:
  explicit PosixFileLayer(int directory_fd);
  PosixFileLayer();

  int open_existing(const char* name, int& handle) override;
  int create_new(const char* name, int& handle) override;
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override;
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override;
  int file_size(int handle, std::int64_t& size) override;
  int sync(int handle) override;
  int try_lock(int handle) override;
  bool unnamed(int handle) override;
  bool still_named(const char* name, int handle) override;
  void close(int handle) override;
  int truncate(int handle, std::int64_t size) override;
  int remove_if_empty(const char* name, int handle) override;

 protected:
  int directory_fd_;
};
