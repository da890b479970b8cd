#pragma once
// Watches each visit of the note screen from inside a whole program run: a visit
// starts when a note file is opened while none is open and ends when the last
// one is closed. At its end the files must have kept what they held when the
// visit started. (Whether the caller's screen comes back is checked where the
// note screen is called directly, in note_files_fuzz: here the files may close
// before the screen is put back on the way out.)

#include "reliability/checking_file_layer.hpp"
#include "reliability/note_files_check.hpp"
#include "store_invariants.hpp"

class VisitWatchLayer : public FileLayer {
 public:
  VisitWatchLayer(FileLayer& inner, int dir_fd) : inner_(inner, true), dir_fd_(dir_fd) {}

  int open_existing(const char* name, int& handle) override {
    begin_visit();
    return inner_.open_existing(name, handle);
  }
  int create_new(const char* name, int& handle) override {
    begin_visit();
    return inner_.create_new(name, handle);
  }
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override {
    return inner_.read_at(handle, offset, data, len, got);
  }
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override {
    return inner_.write_at(handle, offset, data, len);
  }
  int file_size(int handle, std::int64_t& size) override { return inner_.file_size(handle, size); }
  int sync(int handle) override { return inner_.sync(handle); }
  int try_lock(int handle) override { return inner_.try_lock(handle); }
  void close(int handle) override {
    inner_.close(handle);
    if (handle >= 0 && inner_.open_handles() == 0) end_visit();
  }

  int open_handles() const { return inner_.open_handles(); }
  int visits() const { return visits_; }

 private:
  void begin_visit() {
    if (inner_.open_handles() != 0) return;
    files_.index = read_whole_file(dir_fd_, INDEX_FILE_NAME);
    files_.notes = read_whole_file(dir_fd_, NOTES_FILE_NAME);
  }

  void end_visit() {
    ++visits_;
    NoteFilesBytes now;
    now.index = read_whole_file(dir_fd_, INDEX_FILE_NAME);
    now.notes = read_whole_file(dir_fd_, NOTES_FILE_NAME);
    check_store_kept(files_, now);
  }

  CheckingFileLayer inner_;
  int dir_fd_;
  NoteFilesBytes files_;
  int visits_ = 0;
};
