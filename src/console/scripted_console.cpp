/*
 * Plays a prepared list of key events to the screens in place of a keyboard, and builds such
 * events from characters, scan codes or whole strings. Read keys stay in the list; only the read
 * position moves on.
 */
#include "console/scripted_console.hpp"

#include "console/keys.hpp"
#include "console/us_layout.hpp"

ScriptedConsole::ScriptedConsole(SystemDate today) : today_(today) {
  take_text_attribute_from_cursor();
}

KeyEvent ScriptedConsole::wait_key() {
  // Counted before the check, so the wait that throws is included.
  ++waits_;
  if (next_ >= keys_.size()) throw ScriptExhausted();
  return keys_[next_++];
}

void ScriptedConsole::fill(ScreenCell cell) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) screen_cell(r, c) = cell;
}

KeyEvent key_char(char c) {
  // Control characters are matched first because scan_of_us_char would give them TEXT_CHAR_SCAN.
  if (c == '\r' || c == '\n') return {scan::ENTER, 13};
  if (c == 27) return {scan::ESC, 27};
  if (c == 8) return {scan::BACKSPACE, 8};
  if (c == '\t') return {scan::TAB, 9};
  return {scan_of_us_char(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c)};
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
