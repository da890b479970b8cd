#include "notes_tool/text_output.hpp"

#include <string_view>

#include "notes_tool/note_text.hpp"

void TextNoteSink::note(const ListedNote& note) {
  // The note is put together in one buffer and goes out in one write.
  std::string& text = text_;
  text.clear();
  if (!first_) text += '\n';
  first_ = false;
  append_note_date_label(text, note.year, note.month, note.day);
  const std::string time = note_time_text(note.record);
  if (!time.empty()) {
    text += ' ';
    text += time;
  }
  text += '\n';
  // Empty lines between lines with text keep their place, indented so that only
  // the line between two notes is empty; trailing ones go.
  const char* lines = note.record.lines.data();
  std::size_t used = NOTE_LINES;
  while (used > 0 && note_text_blank(lines + (used - 1) * NOTE_LINE_CHARS, NOTE_LINE_CHARS)) --used;
  for (std::size_t n = 0; n < used; ++n) {
    text += "    ";
    append_note_text_utf8(text, lines + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS);
    text += '\n';
  }
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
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
