#pragma once
// A FileLayer that passes every call on to another one and checks that the note
// store stays inside the files' records: every read and write starts on a record
// boundary (a multiple of the record size) at or before the file's end, a read
// is whole records and a write exactly one, and no handle is used after it was
// closed or before it was opened. The fuzz harnesses abort on the first violation (a crash the
// fuzzer keeps); the tests count them instead.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"

class CheckingFileLayer : public FileLayer {
 public:
  explicit CheckingFileLayer(FileLayer& inner, bool abort_on_violation = true)
      : inner_(inner), abort_(abort_on_violation) {}

  int open_existing(const char* name, int& handle) override {
    const int err = inner_.open_existing(name, handle);
    if (err == 0) remember(name, handle);
    return err;
  }
  int create_new(const char* name, int& handle) override {
    const int err = inner_.create_new(name, handle);
    if (err == 0) remember(name, handle);
    return err;
  }
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override {
    check_access("read", handle, offset, len, false);
    return inner_.read_at(handle, offset, data, len, got);
  }
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override {
    check_access("write", handle, offset, len, true);
    ++writes_;
    return inner_.write_at(handle, offset, data, len);
  }
  int file_size(int handle, std::int64_t& size) override {
    check_open("file_size", handle);
    return inner_.file_size(handle, size);
  }
  int sync(int handle) override {
    check_open("sync", handle);
    return inner_.sync(handle);
  }
  int try_lock(int handle) override {
    check_open("try_lock", handle);
    return inner_.try_lock(handle);
  }
  void close(int handle) override {
    if (handle >= 0) {
      Open* open = find(handle);
      if (!open) {
        violation("close of a handle that is not open");
      } else {
        open->handle = -1;
      }
    }
    inner_.close(handle);
  }

  // Handles opened and not closed yet: 0 whenever the note screen has returned.
  int open_handles() const {
    int n = 0;
    for (const Open& open : open_) n += open.handle >= 0 ? 1 : 0;
    return n;
  }
  // How many times each file was opened or created since the layer was made.
  int opens_of(const char* name) const {
    int n = 0;
    for (const Opened& o : history_) n += std::strcmp(o.name, name) == 0 ? 1 : 0;
    return n;
  }
  int writes() const { return writes_; }
  const std::vector<std::string>& violations() const { return violations_; }

 private:
  struct Open {
    int handle = -1;
    std::size_t record_size = 0;
    const char* name = "";
  };
  struct Opened {
    const char* name;
  };

  void remember(const char* name, int handle) {
    Open open;
    open.handle = handle;
    if (std::strcmp(name, INDEX_FILE_NAME) == 0) {
      open.record_size = INDEX_RECORD_SIZE;
      open.name = INDEX_FILE_NAME;
    } else if (std::strcmp(name, NOTES_FILE_NAME) == 0) {
      open.record_size = NOTE_RECORD_SIZE;
      open.name = NOTES_FILE_NAME;
    } else {
      violation(std::string("open of a file that is not a note file: ") + name);
    }
    if (find(handle)) violation("a handle opened twice without a close");
    for (Open& slot : open_) {
      if (slot.handle < 0) {
        slot = open;
        history_.push_back({open.name});
        return;
      }
    }
    violation("more than four note files open at once");
  }

  Open* find(int handle) {
    for (Open& open : open_)
      if (open.handle == handle && handle >= 0) return &open;
    return nullptr;
  }

  Open* check_open(const char* what, int handle) {
    Open* open = find(handle);
    if (!open) violation(std::string(what) + " on a handle that is not open");
    return open;
  }

  void check_access(const char* what, int handle, std::int64_t offset, std::size_t len,
                    bool is_write) {
    Open* open = check_open(what, handle);
    if (!open || open->record_size == 0) return;
    std::int64_t size = 0;
    inner_.file_size(handle, size);
    const auto record = static_cast<std::int64_t>(open->record_size);
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s of %zu bytes at offset %lld of %s (%lld bytes long)",
                  what, len, static_cast<long long>(offset), open->name,
                  static_cast<long long>(size));
    if (offset < 0 || offset % record != 0) {
      violation(std::string(detail) + ": not on a record boundary");
    } else if (offset > size) {
      violation(std::string(detail) + ": past the end of the file");
    } else if (is_write ? len != open->record_size : len == 0 || len % open->record_size != 0) {
      violation(std::string(detail) + (is_write ? ": not one record" : ": not whole records"));
    }
  }

  void violation(const std::string& message) {
    if (abort_) {
      std::fprintf(stderr, "CheckingFileLayer: %s\n", message.c_str());
      std::abort();
    }
    violations_.push_back(message);
  }

  FileLayer& inner_;
  bool abort_;
  std::array<Open, 4> open_{};
  std::vector<Opened> history_;
  std::vector<std::string> violations_;
  int writes_ = 0;
};
