#pragma once
// The keys a user types into the note screen: a field's characters, and the
// time and four lines of one note. Header only, so the fuzzers use it too.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/note_format.hpp"

// Keys that fill one text field: the characters, then Enter unless they fill it.
inline void push_field(std::vector<KeyEvent>& keys, const std::string& text, std::size_t width) {
  for (char c : text.substr(0, width)) keys.push_back(key_char(c));
  if (text.size() < width) keys.push_back(key_scan(scan::ENTER));
}

// Keys for a note's time (hhmm, shorter leaves fields blank) and its four lines.
inline std::vector<KeyEvent> note_keys(const std::string& hhmm,
                                       const std::array<std::string, 4>& lines) {
  std::vector<KeyEvent> keys;
  push_field(keys, hhmm.substr(0, std::min<std::size_t>(2, hhmm.size())), 2);
  push_field(keys, hhmm.size() > 2 ? hhmm.substr(2, 2) : "", 2);
  for (const std::string& line : lines) push_field(keys, line, NOTE_LINE_CHARS);
  return keys;
}
