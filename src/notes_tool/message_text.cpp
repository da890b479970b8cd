/*
 * Copies text one decoded character at a time, replacing what could disturb a terminal.
 */
#include "notes_tool/message_text.hpp"

#include "notes_tool/note_text.hpp"

std::string message_text(std::string_view text, std::size_t max_characters) {
  std::string out;
  out.reserve(text.size() < 256 ? text.size() : 256);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size() && characters < max_characters; ++characters) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (!decode_utf8_at(text, at, cp, length)) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      // Skipping a single byte lets decoding resume at the next one, so a valid character right
      // after a broken byte is kept.
      ++at;
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
      out += '?';
    else
      out.append(text.substr(at, length));
    at += length;
  }
  return out;
}
