#pragma once
// A scripted console that keeps the grid as it stood at every key wait, so a
// test can look at what the user saw before each key.

#include <vector>

#include "console/scripted_console.hpp"

class GridRecorder : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  KeyEvent wait_key() override {
    frames.push_back(cells());
    return ScriptedConsole::wait_key();
  }
  std::vector<ScreenBuffer> frames;
};
