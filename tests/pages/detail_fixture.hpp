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
#include "support/scratch_dir.hpp"

namespace detail_fixture {

// A fresh directory holding the note files of one test, removed afterwards.
class NotesDir : public ScratchDir {
 public:
  NotesDir() : ScratchDir("perpcal-detail") {}
  FileLayer& files() { return files_; }
  std::vector<std::string> file_names() const { return names(); }

 private:
  PosixFileLayer files_{fd()};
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
