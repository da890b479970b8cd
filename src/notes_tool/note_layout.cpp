/*
 * Turns UTF-8 text into the fixed-width fields of a NoteRecord. The text first becomes one byte
 * per character, so that byte counts are column counts, and is then cut into lines written
 * straight into the record. Substitutions and leftover text are reported through LayoutLoss, which
 * is only ever added to, so one object can gather the losses of several calls.
 */
#include "notes_tool/note_layout.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "text/cp437.hpp"
#include "notes_tool/note_text.hpp"

namespace {

// The text as code page 437 bytes, newlines kept as '\n'.
std::string to_cp437(std::string_view text, LayoutLoss& loss) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (!decode_utf8_at(text, at, cp, length)) {
      loss.bad_utf8 = true;
      ++loss.stand_ins;
      bytes += STAND_IN;
      ++at;
      continue;
    }
    at += length;
    if (cp == U'\n') bytes += '\n';
    else if (cp == U'\t') bytes += ' ';
    else if (cp == U'\r') continue;
    else if (cp < 0x20 || cp == 0x7F) {
      // Control characters would read as the glyphs code page 437 has there.
      ++loss.stand_ins;
      bytes += STAND_IN;
    } else {
      const int byte = unicode_to_cp437(cp);
      if (byte <= 0) {
        ++loss.stand_ins;
        bytes += STAND_IN;
      } else {
        bytes += static_cast<char>(byte);
      }
    }
  }
  return bytes;
}

// Needs line below NOTE_LINES and text no longer than NOTE_LINE_CHARS. Only the text's own bytes
// are written, so the rest of the line keeps its zeros.
void put_line(NoteRecord& note, std::size_t line, std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::memcpy(note.lines.data() + line * NOTE_LINE_CHARS, text.data(), text.size());
}

}  // namespace

std::size_t lay_out_note_text(std::string_view text, std::size_t first_line, NoteRecord& note,
                              LayoutLoss& loss) {
  const std::string bytes = to_cp437(text, loss);
  std::string_view rest(bytes);
  // Trailing empty lines carry nothing.
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
  if (rest.empty()) return first_line;
  std::size_t line = first_line;
  while (true) {
    const std::size_t newline = rest.find('\n');
    std::string_view paragraph = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    bool first_part = true;
    do {
      // Blanks at a break are dropped, but a paragraph's own indentation stays.
      if (!first_part)
        while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
      first_part = false;
      std::string_view part = paragraph;
      std::size_t next = paragraph.size();
      if (paragraph.size() > NOTE_LINE_CHARS) {
        // The window is one character wider than the line: with blanks at 35 and 40, the cut is at
        // 40 and the line is full. A blank at 0 is refused, as cutting there would consume nothing
        // and loop forever.
        const std::size_t blank = paragraph.substr(0, NOTE_LINE_CHARS + 1).rfind(' ');
        const std::size_t cut = blank == std::string_view::npos || blank == 0 ? NOTE_LINE_CHARS : blank;
        part = paragraph.substr(0, cut);
        next = cut;
      }
      // Trailing blanks and newlines went earlier, so visible text is certain to be left over
      // here.
      if (line == NOTE_LINES) {
        loss.cut = true;
        return line;
      }
      put_line(note, line++, part);
      paragraph.remove_prefix(next);
    } while (!paragraph.empty() && paragraph.find_first_not_of(' ') != std::string_view::npos);
    if (newline == std::string_view::npos) return line;
  }
}

void set_note_date(NoteRecord& note, int year, int month, int day) {
  char text[NOTE_DATE_CHARS + 8];
  // Day 5 gives ' ' and '5', day 10 gives '1' and '0', day 0 two blanks.
  const char c1 = day >= 10 ? static_cast<char>('0' + day / 10) : ' ';
  const char c2 = day >= 1 ? static_cast<char>('0' + day % 10) : ' ';
  std::snprintf(text, sizeof text, "%s %c%c,%04d", MONTH_ABBREVIATIONS[month - 1], c1, c2, year);
  std::memcpy(note.date_text.data(), text, NOTE_DATE_CHARS);
}

void set_note_time(NoteRecord& note, int hour, int minute) {
  if (hour < 0) {
    note.hour_text = {' ', ' '};
    note.minute_text = {' ', ' '};
    return;
  }
  note.hour_text = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
  note.minute_text = {static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
}
