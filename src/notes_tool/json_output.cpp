/*
 * Writes notes as one JSON array, a piece at a time as each arrives, so the sink itself stores
 * none of them. first_ carries the array's state from one note to the next and on to finish, which
 * has to come last to close the bracket.
 */
#include "notes_tool/json_output.hpp"

#include <cstdio>

#include "notes_tool/note_text.hpp"

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

void JsonNoteSink::note(const ListedNote& note) {
  out_ << (first_ ? "[\n  " : ",\n  ");
  first_ = false;
  out_ << "{\"date\": " << json_string(note_date_label(note.year, note.month, note.day))
       << ", \"time\": " << json_string(note_time_text(note.record)) << ", \"lines\": [";
  const auto lines = note_lines_utf8(note.record);
  for (std::size_t n = 0; n < lines.size(); ++n)
    out_ << (n == 0 ? "" : ", ") << json_string(lines[n]);
  out_ << "]}";
}

void JsonNoteSink::finish() { out_ << (first_ ? "[]\n" : "\n]\n"); }
