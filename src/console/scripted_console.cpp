#include "console/scripted_console.hpp"

#include <cctype>
#include <cstring>

#include "console/keys.hpp"

ScriptedConsole::ScriptedConsole(SystemDate today) : today_(today) {
  take_text_attribute_from_cursor();
}

KeyEvent ScriptedConsole::wait_key() {
  ++waits_;
  if (next_ >= keys_.size()) throw ScriptExhausted();
  return keys_[next_++];
}

void ScriptedConsole::fill(ScreenCell cell) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) screen_cell(r, c) = cell;
}

namespace {

// US layout: the scan code of the key that carries each printable character.
std::uint8_t scan_of_char(char c) {
  static const char* const ROWS[] = {
      "1234567890-=",   // scan 2..13
      "qwertyuiop[]",   // scan 16..27
      "asdfghjkl;'`",   // scan 30..41
      "\\zxcvbnm,./",   // scan 43..53
  };
  static const char* const SHIFTED[] = {
      "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const int FIRST_SCAN[] = {2, 16, 30, 43};
  if (c == ' ') return scan::SPACE;
  for (int row = 0; row < 4; ++row) {
    const char* p = std::strchr(ROWS[row], c);
    if (c != 0 && p) return static_cast<std::uint8_t>(FIRST_SCAN[row] + (p - ROWS[row]));
    p = std::strchr(SHIFTED[row], c);
    if (c != 0 && p) return static_cast<std::uint8_t>(FIRST_SCAN[row] + (p - SHIFTED[row]));
  }
  return 0x80;  // a character outside the US layout: no screen treats it as Esc
}

}  // namespace

KeyEvent key_char(char c) {
  if (c == '\r' || c == '\n') return {scan::ENTER, 13};
  if (c == 27) return {scan::ESC, 27};
  if (c == 8) return {scan::BACKSPACE, 8};
  if (c == '\t') return {scan::TAB, 9};
  return {scan_of_char(c), static_cast<std::uint8_t>(c)};
}

KeyEvent key_scan(std::uint8_t s) {
  switch (s) {
    case scan::ESC: return {s, 27};
    case scan::ENTER: return {s, 13};
    case scan::BACKSPACE: return {s, 8};
    case scan::TAB: return {s, 9};
    case scan::SPACE: return {s, 32};
    default: return {s, 0};
  }
}

std::vector<KeyEvent> key_text(const char* text) {
  std::vector<KeyEvent> keys;
  for (; *text; ++text) keys.push_back(key_char(*text));
  return keys;
}
