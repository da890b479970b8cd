#pragma once
// A console for tests: keys come from a list, today is pinned, and the cells are
// read back directly. When the keys run out, wait_key throws ScriptExhausted, so a
// test sees the end of its script and a screen never waits forever.

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "console/console.hpp"

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted console: no keys left") {}
};

class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(SystemDate today = {1991, 15, 3});

  // Appends keys to the script.
  void push(KeyEvent key) { keys_.push_back(key); }
  void push(std::initializer_list<KeyEvent> keys) { keys_.insert(keys_.end(), keys); }
  void set_shift_flags(std::uint8_t flags) { shift_flags_ = flags; }
  void set_date(SystemDate today) { today_ = today; }

  KeyEvent wait_key() override;
  std::uint8_t read_shift_flags() override { return shift_flags_; }
  SystemDate get_system_date() override { return today_; }

  std::size_t keys_left() const { return keys_.size() - next_; }
  std::size_t keys_read() const { return next_; }
  // How many times a key was awaited, the one that found the script empty included
  // (each wait is a frame a terminal would show).
  std::size_t waits() const { return waits_; }
  // Fills every cell, as the terminal looked before the program started.
  void fill(ScreenCell cell);

 private:
  std::vector<KeyEvent> keys_;
  std::size_t next_ = 0;
  std::size_t waits_ = 0;
  std::uint8_t shift_flags_ = 0;
  SystemDate today_;
};

// Key helpers for scripts: a character as the keyboard gives it, and the
// special keys by scan code.
KeyEvent key_char(char c);
KeyEvent key_scan(std::uint8_t scan);
std::vector<KeyEvent> key_text(const char* text);
