#pragma once
// Note files read as they are, with a hook before the reader's first read of
// the note file: the one that would take it whole.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "notes/note_format.hpp"
#include "notes_tool/read_only_files.hpp"

class FirstNoteRead : public ReadOnlyFileLayer {
 public:
  using ReadOnlyFileLayer::ReadOnlyFileLayer;
  int open_existing(const char* name, int& handle) override {
    const int err = ReadOnlyFileLayer::open_existing(name, handle);
    if (err == 0 && std::string(name) == NOTES_FILE_NAME) notes_ = handle;
    return err;
  }
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override {
    if (handle == notes_ && !first_done_) {
      first_done_ = true;
      if (const int err = before_first_read(); err != 0) return err;
    }
    return ReadOnlyFileLayer::read_at(handle, offset, data, len, got);
  }

 protected:
  virtual int before_first_read() = 0;

 private:
  int notes_ = -1;
  bool first_done_ = false;
};

// Refuses that read, so that every chain is walked note by note through the
// cache's blocks.
class BlockReadsOnly : public FirstNoteRead {
 public:
  using FirstNoteRead::FirstNoteRead;

 private:
  int before_first_read() override { return EIO; }
};
