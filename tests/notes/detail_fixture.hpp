#pragma once
// Shared pieces of the month page tests: a scratch directory for the note files
// and a scripted console that remembers what the screen showed at every key wait.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"

namespace detail_fixture {

// A fresh directory holding the note files of one test, removed afterwards.
class NotesDir {
 public:
  NotesDir() = default;
  ~NotesDir() {
    for (const std::string& name : file_names()) ::unlinkat(fd_, name.c_str(), 0);
    ::close(fd_);
    ::rmdir(path_.c_str());
  }
  NotesDir(const NotesDir&) = delete;
  NotesDir& operator=(const NotesDir&) = delete;

  FileLayer& files() { return files_; }
  std::vector<std::string> file_names() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(d);
    }
    return names;
  }

 private:
  static std::string make_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/perpcal-detail-XXXXXX";
    if (!::mkdtemp(path.data())) std::abort();
    return path;
  }
  static int open_dir(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
  }

  // In this order: the layer is built on the directory's descriptor.
  std::string path_ = make_dir();
  int fd_ = open_dir(path_);
  PosixFileLayer files_{fd_};
};

// What the screen showed while one key was awaited.
struct WaitFrame {
  int cursor_row;
  int cursor_col;
  std::string bottom;  // row 24 as raw bytes
  ScreenBuffer cells;
};

class FrameConsole : public ScriptedConsole {
 public:
  explicit FrameConsole(SystemDate today = {1992, 15, 3}) : ScriptedConsole(today) {}
  KeyEvent wait_key() override {
    WaitFrame frame{cursor_row(), cursor_col(), {}, cells()};
    for (int c = 0; c < SCREEN_COLS; ++c)
      frame.bottom += static_cast<char>(screen_cell(SCREEN_ROWS - 1, c).character);
    frames.push_back(frame);
    return ScriptedConsole::wait_key();
  }
  std::vector<WaitFrame> frames;
};

// The raw bytes of len cells from (row, col) of a frame.
inline std::string frame_text(const WaitFrame& frame, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c)
    out += static_cast<char>(frame.cells[row * SCREEN_COLS + c].character);
  return out;
}

}  // namespace detail_fixture
