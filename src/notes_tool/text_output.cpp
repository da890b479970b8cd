#include "notes_tool/text_output.hpp"

#include "notes_tool/note_text.hpp"

void TextNoteSink::note(const ListedNote& note) {
  if (!first_) out_ << '\n';
  first_ = false;
  const std::string time = note_time_text(note.record);
  out_ << note_date_label(note.year, note.month, note.day);
  if (!time.empty()) out_ << ' ' << time;
  out_ << '\n';
  const auto lines = note_lines_utf8(note.record);
  // Empty lines between lines with text keep their place, indented so that only
  // the line between two notes is empty; trailing ones go.
  std::size_t used = lines.size();
  while (used > 0 && lines[used - 1].empty()) --used;
  for (std::size_t n = 0; n < used; ++n) out_ << "    " << lines[n] << '\n';
}

void SearchNoteSink::note(const ListedNote& note) {
  std::u32string folded;
  for (const std::string& line : note_lines_utf8(note.record)) {
    // The lines are UTF-8 made here, so folding cannot fail.
    fold_case_utf8(line, folded);
    if (folded.find(text_) != std::u32string::npos) {
      next_.note(note);
      return;
    }
  }
}
