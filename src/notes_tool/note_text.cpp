/*
 * Turns the bytes of a stored note into text a person can read or search. Display goes through
 * put_utf8 and a table of each byte's glyph, with shortcuts for runs of plain ASCII and for lines
 * never typed. Searching goes through fold, which serves both the stored bytes and the UTF-8 text
 * typed by the user, so the two sides compare equal. The put_ functions write into a buffer the
 * caller has sized and return the new end, while the append_ functions grow a string. The shared
 * tables are built on first use and constant afterwards, so threads can read them at once.
 */
#include "notes_tool/note_text.hpp"

#include <array>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "notes_tool/byte_words.hpp"
#include "text/cp437.hpp"

namespace {

// Strips blanks at both ends, nothing else. A text of blanks alone has no first character to start
// from and gives an empty string.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Reads one or two digits with blanks around them; false for anything else.
bool field_number(const std::array<char, 2>& field, int& value, bool& blank) {
  // Blanks and zeros are skipped wherever they stand, so "7 " and " 7" both give 7. On failure
  // value is untouched, and blank tells an empty field (true) from a malformed one (false), which
  // note_clock_time relies on for the minute.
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

// In each of these ranges the small letter stands 0x20 above its capital, as 0xC9 and 0xE9. The
// multiplication sign 0xD7 and the unassigned 0x3A2 lie inside the ranges but have no small form,
// so they pass unchanged.
char32_t fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  return c;
}

// Each byte's glyph in UTF-8 and folded for the search, worked out once: the
// tool turns every byte of every note it lists.
struct ByteGlyph {
  // One byte more than the longest glyph needs, so that put_utf8 can copy a fixed four bytes
  // without looking at len.
  char utf8[4];
  std::uint8_t len;
  char32_t folded;
};

const std::array<ByteGlyph, 256>& byte_glyphs() {
  // The language lets one thread build a function's static while others wait, so listing threads
  // may call this first at the same moment.
  static const std::array<ByteGlyph, 256> table = [] {
    std::array<ByteGlyph, 256> glyphs{};
    for (int byte = 0; byte < 256; ++byte) {
      ByteGlyph& glyph = glyphs[static_cast<std::size_t>(byte)];
      const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(byte));
      glyph.len = static_cast<std::uint8_t>(encode_utf8(cp, glyph.utf8));
      glyph.folded = fold(cp);
    }
    return glyphs;
  }();
  return table;
}

// How many of the bytes are left once trailing blanks (and zeros, which show as
// blanks) are dropped.
std::size_t used_length(const char* bytes, std::size_t len) {
  // Eight bytes at a time from the end: the last byte that shows something
  // ends the text.
  while (len >= 8) {
    // With 40 bytes whose last shown one is at index 4, four words are dropped, then the word at 0
    // gives 8 - 8 + 4 + 1 = 5.
    if (const std::uint64_t shown = shown_byte_mask(load_word(bytes + len - 8)); shown != 0)
      return len - 8 + static_cast<std::size_t>(last_masked_byte(shown)) + 1;
    len -= 8;
  }
  while (len > 0 && (bytes[len - 1] == ' ' || bytes[len - 1] == '\0')) --len;
  return len;
}

// Every byte as its glyph, appended; 0 maps to a blank.
void append_utf8(std::string& text, const char* bytes, std::size_t len) {
  // Holds the glyphs of one whole note; longer input is converted in pieces of that size, each
  // appended before the buffer is used again.
  char utf8[note_utf8_room(NOTE_LINES_CHARS)];
  while (len > 0) {
    const std::size_t part = std::min(len, NOTE_LINES_CHARS);
    text.append(utf8, static_cast<std::size_t>(put_utf8(utf8, bytes, part) - utf8));
    bytes += part;
    len -= part;
  }
}

// A byte counts as blank when its glyph is a blank, so 0 does as well as 0x20.
bool glyph_blank(std::uint8_t byte) {
  if (byte >= 0x21 && byte < 0x7F) return false;  // its own glyph, not a blank
  const ByteGlyph& glyph = byte_glyphs()[byte];
  return glyph.len == 1 && glyph.utf8[0] == ' ';
}

// A time field's glyphs without the blanks around them.
char* put_time_field(char* out, const std::array<char, 2>& field) {
  // A field of blanks alone ends with first equal to end and writes nothing; the second loop stops
  // at first, so end never passes it.
  std::size_t first = 0;
  std::size_t end = field.size();
  while (first < end && glyph_blank(static_cast<std::uint8_t>(field[first]))) ++first;
  while (end > first && glyph_blank(static_cast<std::uint8_t>(field[end - 1]))) --end;
  return put_utf8(out, field.data() + first, end - first);
}

}  // namespace

// When a word holds a byte that is not printable ASCII, a single byte is converted and the word
// test is tried again one byte further on, so the fast path resumes right after the odd byte.
char* put_utf8(char* out, const char* bytes, std::size_t len) {
  const char* const end = bytes + len;
  while (bytes < end) {
    // Eight printable ASCII bytes at a time go over as they are.
    if (end - bytes >= 8) {
      if (const std::uint64_t word = load_word(bytes); printable_ascii(word)) {
        std::memcpy(out, bytes, 8);
        out += 8;
        bytes += 8;
        continue;
      }
    }
    const auto byte = static_cast<std::uint8_t>(*bytes++);
    if (byte >= 0x20 && byte < 0x7F) {  // its own glyph
      *out++ = static_cast<char>(byte);
      continue;
    }
    const ByteGlyph& glyph = byte_glyphs()[byte];
    // Four bytes are copied whatever the glyph's length, and the next glyph overwrites the
    // surplus. For the last of n bytes the copy ends at most at 3 * (n - 1) + 4 = 3n + 1, which is
    // the room note_utf8_room asks for.
    std::memcpy(out, glyph.utf8, sizeof glyph.utf8);
    out += glyph.len;
  }
  return out;
}

char* put_indented_lines(char* out, const char* lines) {
  static_assert(NOTE_LINE_CHARS == 40, "three pieces of 16 cover a line");
  constexpr std::uint64_t LINE_BITS = (std::uint64_t{1} << NOTE_LINE_CHARS) - 1;
  // Empty lines are written as they come but do not move this, so those between two lines with
  // text stay and those after the last are cut. A note without text returns the starting position.
  char* end = out;  // after the last line with text
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    const char* const line = lines + n * NOTE_LINE_CHARS;
    const ByteVector stored_a = load_vector(line);
    const ByteVector stored_b = load_vector(line + 16);
    // Starts at 24, not 32, so that the 16 bytes end exactly with the 40-byte line; bytes 24 to 31
    // are read twice, which does no harm as both copies agree.
    const ByteVector stored_c = load_vector(line + 24);
    if (byte_bits(passing((stored_a | stored_b | stored_c) == 0)) == 0xFFFF) {
      // Never typed, as a note's later lines mostly are.
      std::memcpy(out, "    \n", 5);
      out += 5;
      continue;
    }
    const ByteVector a = zeros_as_blanks(stored_a);
    const ByteVector b = zeros_as_blanks(stored_b);
    const ByteVector c = zeros_as_blanks(stored_c);
    const std::uint64_t blanks = static_cast<std::uint64_t>(byte_bits(passing(a == ' '))) |
                                 static_cast<std::uint64_t>(byte_bits(passing(b == ' '))) << 16 |
                                 static_cast<std::uint64_t>(byte_bits(passing(c == ' '))) << 24;
    // Bit n stands for byte n of the line. The mask clears bits 40 to 63, which the inversion sets
    // and which would otherwise count as text.
    const std::uint64_t shown = ~blanks & LINE_BITS;
    // The highest set bit marks the last byte that shows: if that is bit 4, 59 zeros lead and the
    // length is 64 - 59 = 5.
    const std::size_t len = shown == 0 ? 0 : static_cast<std::size_t>(64 - std::countl_zero(shown));
    std::memcpy(out, "    ", 4);
    out += 4;
    if (byte_bits(ascii_glyphs(a) & ascii_glyphs(b) & ascii_glyphs(c)) == 0xFFFF) {
      // The whole line goes over, and only its text is counted.
      std::memcpy(out, &a, 16);
      // This must start at 16 and the next at 24, as the loads did. The 40 bytes may run past len,
      // so the buffer needs room for a full line even when the text is short.
      std::memcpy(out + 16, &b, 16);
      std::memcpy(out + 24, &c, 16);
      out += len;
    } else {
      // Works on the stored bytes, not the vectors; put_utf8 turns zeros into blanks itself.
      out = put_utf8(out, line, len);
    }
    *out++ = '\n';
    if (len > 0) end = out;
  }
  return end;
}

char* put_note_time_text(char* out, const NoteRecord& note) {
  char* const start = out;
  out = put_time_field(out, note.hour_text);
  char* const colon = out;
  *out++ = ':';
  out = put_time_field(out, note.minute_text);
  // The colon is written before it is known whether a minute follows. With both fields empty the
  // start is returned, so the colon is not counted; with one field typed it stays, as in "7:" or
  // ":30".
  return out == colon + 1 && colon == start ? start : out;
}

char* put_decimal(char* out, unsigned long long value, int width) {
  if (value < 10 && width <= 1) {  // a day's first notes
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  // Values below 10 get here only when width is 2, so 7 becomes "07".
  if (value < 100 && width <= 2) {  // months, days, hours: the common case
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
  }
  if (value >= 1000 && value < 10000 && width <= 4) {  // years
    const auto high = static_cast<unsigned>(value / 100);
    const auto low = static_cast<unsigned>(value % 100);
    out[0] = static_cast<char>('0' + high / 10);
    out[1] = static_cast<char>('0' + high % 10);
    out[2] = static_cast<char>('0' + low / 10);
    out[3] = static_cast<char>('0' + low % 10);
    return out + 4;
  }
  // 20 digits hold the largest 64-bit value, 18446744073709551615. Padding goes straight to out,
  // so a large width needs room in the caller's buffer only.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int k = n; k < width; ++k) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

std::string note_text_utf8(const char* bytes, std::size_t len) {
  std::string text;
  append_note_text_utf8(text, bytes, len);
  return text;
}

std::size_t append_note_text_utf8(std::string& out, const char* bytes, std::size_t len) {
  const std::size_t start = out.size();
  // Trailing blanks are dropped before the conversion, while one stored byte is still one
  // character.
  append_utf8(out, bytes, used_length(bytes, len));
  return out.size() - start;
}

std::size_t note_line_length(const char* line) {
  static_assert(NOTE_LINE_CHARS == 40, "three pieces of 16 cover a line");
  // A never-typed line, as a note's later lines mostly are.
  const ByteVector any = load_vector(line) | load_vector(line + 16) | load_vector(line + 24);
  if (byte_bits(passing(any == 0)) == 0xFFFF) return 0;
  const std::uint64_t shown = shown_line_bits(line);
  return shown == 0 ? 0 : static_cast<std::size_t>(64 - std::countl_zero(shown));
}

std::size_t note_line_lengths(const NoteRecord& note, std::array<std::size_t, NOTE_LINES>& lengths) {
  // One past the last line with text: lengths of 5, 0, 3, 0 give 3, so the empty second line still
  // counts.
  std::size_t used = 0;
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    lengths[n] = note_line_length(note.lines.data() + n * NOTE_LINE_CHARS);
    if (lengths[n] > 0) used = n + 1;
  }
  return used;
}

void append_decimal(std::string& out, long long value, int width) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // Negating after the cast to unsigned also works for the smallest long long, whose positive
  // value does not fit the signed type.
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  // The sign is not part of width: -5 with width 2 becomes "-05".
  if (negative) out += '-';
  for (int k = n; k < width; ++k) out += '0';
  while (n > 0) out += digits[--n];
}

std::string note_time_text(const NoteRecord& note) {
  // Two fields of at most 6 bytes and the colon make 13; the last glyph's copy may touch one more,
  // which makes the 14 reserved here.
  char text[2 * note_utf8_room(2)];
  return std::string(text, static_cast<std::size_t>(put_note_time_text(text, note) - text));
}

std::array<std::string, NOTE_LINES> note_lines_utf8(const NoteRecord& note) {
  std::array<std::string, NOTE_LINES> lines;
  for (std::size_t n = 0; n < NOTE_LINES; ++n)
    lines[n] = note_text_utf8(note.lines.data() + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS);
  return lines;
}

std::string first_line_with_text(const std::array<std::string, NOTE_LINES>& lines) {
  for (const std::string& line : lines) {
    // Leading blanks go too, so an indented line is returned without its indent, and a line of
    // blanks alone is passed over.
    std::string text = trim(line);
    if (!text.empty()) return text;
  }
  return {};
}

// hour and minute are set only on success. An hour of "7 " with a blank minute gives 7:00, while a
// blank hour fails even if a minute was typed.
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

std::size_t fold_case_bytes(const char* bytes, std::size_t len, char32_t* folded) {
  const std::array<ByteGlyph, 256>& glyphs = byte_glyphs();
  len = used_length(bytes, len);
  // One code point for each stored byte, so an index into folded is also an index into the line.
  for (std::size_t i = 0; i < len; ++i) folded[i] = glyphs[static_cast<std::uint8_t>(bytes[i])].folded;
  return len;
}

const std::array<char, 256>& ascii_fold_table() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> ascii{};
    const std::array<ByteGlyph, 256>& glyphs = byte_glyphs();
    // Changing a byte's fold here must agree with the arithmetic in fold_case_bytes_ascii, which
    // bypasses this table for printable words.
    for (std::size_t byte = 0; byte < 256; ++byte)
      ascii[byte] = static_cast<char>(glyphs[byte].folded < 0x80 ? glyphs[byte].folded : 0x80);
    return ascii;
  }();
  return table;
}

std::size_t fold_case_bytes_ascii(const char* bytes, std::size_t len, char* folded) {
  const std::array<char, 256>& table = ascii_fold_table();
  len = used_length(bytes, len);
  std::size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (!printable_ascii(word)) {
      for (std::size_t k = i; k < i + 8; ++k) folded[k] = table[static_cast<std::uint8_t>(bytes[k])];
      continue;
    }
    // Eight printable bytes at once: 0x20 added to each of 'A'-'Z'.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // Printable bytes are at most 0x7E, and 0x7E + 0x3F = 0xBD, so no sum carries into the next
    // byte. 'M' is 0x4D: adding 0x3F gives 0x8C, high bit set, and adding 0x25 gives 0x72, high
    // bit clear, so it is a capital.
    const std::uint64_t from_a = word + ones * (0x80 - 'A');       // high bit: at least 'A'
    const std::uint64_t past_z = word + ones * (0x80 - 'Z' - 1);   // high bit: past 'Z'
    const std::uint64_t upper = from_a & ~past_z & highs;
    // Moves each capital's 0x80 down to 0x20, the bit that is clear in 'A' to 'Z' and set in the
    // small letters: 0x4D becomes 0x6D.
    word |= upper >> 2;
    std::memcpy(folded + i, &word, 8);
  }
  for (; i < len; ++i) folded[i] = table[static_cast<std::uint8_t>(bytes[i])];
  return len;
}

bool decode_utf8_at(std::string_view text, std::size_t at, char32_t& code_point,
                    std::size_t& length) {
  // at must lie inside text. The outputs are written only when the whole sequence is valid; the
  // bytes C3 89 give (0x03 << 6) | 0x09 = 0xC9.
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
    // Continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and leads above
    // 0xF4.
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

// Stops at the first invalid sequence, leaving in folded what came before it. An empty text is
// valid and folds to nothing.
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
