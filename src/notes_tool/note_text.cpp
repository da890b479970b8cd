#include "notes_tool/note_text.hpp"

#include <cstdint>

#include "text/cp437.hpp"

namespace {

void trim_right(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Reads one or two digits with blanks around them; false for anything else.
bool field_number(const std::array<char, 2>& field, int& value, bool& blank) {
  int number = 0;
  blank = true;
  for (char c : field) {
    if (c == ' ' || c == '\0') continue;
    blank = false;
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (blank) return false;
  value = number;
  return true;
}

// Every byte as its glyph; 0 maps to a blank.
std::string bytes_utf8(const char* bytes, std::size_t len) {
  std::string text;
  char utf8[4];
  for (std::size_t i = 0; i < len; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    const int n = encode_utf8(cp437_to_unicode(byte), utf8);
    text.append(utf8, static_cast<std::size_t>(n));
  }
  return text;
}

char32_t fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  return c;
}

}  // namespace

std::string note_text_utf8(const char* bytes, std::size_t len) {
  std::string text = bytes_utf8(bytes, len);
  trim_right(text);
  return text;
}

std::string note_time_text(const NoteRecord& note) {
  const std::string hour = trim(bytes_utf8(note.hour_text.data(), 2));
  const std::string minute = trim(bytes_utf8(note.minute_text.data(), 2));
  if (hour.empty() && minute.empty()) return {};
  return hour + ":" + minute;
}

std::array<std::string, NOTE_LINES> note_lines_utf8(const NoteRecord& note) {
  std::array<std::string, NOTE_LINES> lines;
  for (std::size_t n = 0; n < NOTE_LINES; ++n)
    lines[n] = note_text_utf8(note.lines.data() + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS);
  return lines;
}

std::string first_line_with_text(const std::array<std::string, NOTE_LINES>& lines) {
  for (const std::string& line : lines) {
    std::string text = trim(line);
    if (!text.empty()) return text;
  }
  return {};
}

bool note_clock_time(const NoteRecord& note, int& hour, int& minute) {
  bool hour_blank = true;
  bool minute_blank = true;
  int h = 0;
  int m = 0;
  if (!field_number(note.hour_text, h, hour_blank) || h > 23) return false;
  if (!field_number(note.minute_text, m, minute_blank)) {
    if (!minute_blank) return false;
    m = 0;
  }
  if (m > 59) return false;
  hour = h;
  minute = m;
  return true;
}

bool decode_utf8_at(std::string_view text, std::size_t at, char32_t& code_point,
                    std::size_t& length) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text.
  if (static_cast<std::size_t>(extra) >= text.size() - at) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto byte = static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(k)]);
    if ((byte & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return false;
  code_point = cp;
  length = static_cast<std::size_t>(extra) + 1;
  return true;
}

bool fold_case_utf8(std::string_view text, std::u32string& folded) {
  folded.clear();
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (!decode_utf8_at(text, i, cp, length)) return false;
    folded.push_back(fold(cp));
    i += length;
  }
  return true;
}
