#include "notes_tool/text_output.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "notes_tool/note_text.hpp"

namespace {

// The most one note's text can take: a blank line, the date and time, and four
// indented lines.
constexpr std::size_t TEXT_NOTE_ROOM =
    1 + 10 + 1 + 2 * note_utf8_room(2) + 1 + NOTE_LINES * (4 + note_utf8_room(NOTE_LINE_CHARS) + 1);

char* put_date_label(char* out, const ListedNote& note) {
  out = put_decimal(out, static_cast<unsigned>(note.year), 4);
  *out++ = '-';
  out = put_decimal(out, static_cast<unsigned>(note.month), 2);
  if (note.day == 0) return out;
  *out++ = '-';
  return put_decimal(out, static_cast<unsigned>(note.day), 2);
}

}  // namespace

void TextNoteSink::note(const ListedNote& note) {
  // The note is put together in one buffer and goes out in one write.
  char text[TEXT_NOTE_ROOM];
  char* out = text;
  if (!first_) *out++ = '\n';
  first_ = false;
  out = put_date_label(out, note);
  char* const time = out + 1;
  if (char* const end = put_note_time_text(time, note.record); end != time) {
    *out = ' ';
    out = end;
  }
  *out++ = '\n';
  // Empty lines between lines with text keep their place, indented so that only
  // the line between two notes is empty; trailing ones go.
  std::array<std::size_t, NOTE_LINES> lengths;
  const std::size_t used = note_line_lengths(note.record, lengths);
  for (std::size_t n = 0; n < used; ++n) {
    std::memcpy(out, "    ", 4);
    out = put_utf8(out + 4, note.record.lines.data() + n * NOTE_LINE_CHARS, lengths[n]);
    *out++ = '\n';
  }
  out_.write(text, out - text);
}

void SearchNoteSink::note(const ListedNote& note) {
  char32_t folded[NOTE_LINE_CHARS];
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    const std::size_t len =
        fold_case_bytes(note.record.lines.data() + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS, folded);
    if (std::u32string_view(folded, len).find(text_) != std::u32string_view::npos) {
      next_.note(note);
      return;
    }
  }
}
