#include "pages/note_lines.hpp"

#include <cstring>

#include "console/field_editor.hpp"
#include "console/keys.hpp"

namespace {

constexpr int LAST_LINE = static_cast<int>(NOTE_LINES) - 1;

// Edits line n (0-3) in line_buffer and copies back every byte that is not 0.
void edit_one_line(Console& console, NoteRecord& note, int n, std::uint8_t& end_key,
                   NoteLineBuffer& line_buffer) {
  char* line = note.lines.data() + n * NOTE_LINE_CHARS;
  std::memcpy(line_buffer.data(), line, NOTE_LINE_CHARS);
  line_buffer[NOTE_LINE_CHARS] = 0;
  std::uint16_t mode = FIELD_TEXT;
  edit_field(console, NOTE_LINE_ROW + n, NOTE_LINE_COL, mode, line_buffer.data(), end_key,
             static_cast<int>(NOTE_LINE_CHARS));
  for (std::size_t i = 0; i < NOTE_LINE_CHARS; ++i)
    if (line_buffer[i] != 0) line[i] = line_buffer[i];
}

}  // namespace

int edit_note_lines(Console& console, NoteRecord& note, std::uint8_t& end_key,
                    NoteLineBuffer& line_buffer) {
  int n = 0;
  while (n <= LAST_LINE) {
    edit_one_line(console, note, n, end_key, line_buffer);
    // Up leads back only from lines 2 to 4; line 1 always goes on to line 2.
    if (end_key == scan::UP && n > 0)
      --n;
    else
      ++n;
  }
  return 0;
}
