#include "notes_tool/text_output.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "notes_tool/byte_words.hpp"
#include "notes_tool/note_text.hpp"

namespace {

// The most one note's text can take: a blank line, the date and time, and four
// indented lines.
constexpr std::size_t TEXT_NOTE_ROOM =
    1 + 16 + 1 + 2 * note_utf8_room(2) + 1 + NOTE_LINES * (4 + NOTE_LINE_ROOM + 1);

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TextNoteSink::note(const ListedNote& note) {
  char* const start = out_.reserve(TEXT_NOTE_ROOM);
  char* out = start;
  if (!first_) *out++ = '\n';
  first_ = false;
  if (note.year != label_year_ || note.month != label_month_ || note.day != label_day_) {
    std::string label;
    append_note_date_label(label, note.year, note.month, note.day);
    label_len_ = std::min(label.size(), sizeof label_);
    std::memcpy(label_, label.data(), label_len_);
    label_year_ = note.year;
    label_month_ = note.month;
    label_day_ = note.day;
  }
  std::memcpy(out, label_, sizeof label_);
  out += label_len_;
  const NoteRecord& record = note.record;
  if (digit(record.hour_text[0]) && digit(record.hour_text[1]) && digit(record.minute_text[0]) &&
      digit(record.minute_text[1])) {
    // A time typed in full, as nearly every one is: its digits as they stand.
    const char time[6] = {' ', record.hour_text[0], record.hour_text[1], ':',
                          record.minute_text[0], record.minute_text[1]};
    std::memcpy(out, time, sizeof time);
    out += sizeof time;
  } else if (char* const time = out + 1, *const end = put_note_time_text(time, record);
             end != time) {
    *out = ' ';
    out = end;
  }
  *out++ = '\n';
  // Empty lines between lines with text keep their place, indented so that only
  // the line between two notes is empty; trailing ones go.
  std::array<std::size_t, NOTE_LINES> lengths;
  const std::size_t used = note_line_lengths(record, lengths);
  for (std::size_t n = 0; n < used; ++n) {
    std::memcpy(out, "    ", 4);
    out = put_line_utf8(out + 4, record.lines.data() + n * NOTE_LINE_CHARS, lengths[n]);
    *out++ = '\n';
  }
  out_.commit(out);
}

SearchNoteSink::SearchNoteSink(std::u32string folded_text, NoteSink& next)
    : text_(std::move(folded_text)), next_(next) {
  ascii_ = std::all_of(text_.begin(), text_.end(), [](char32_t c) { return c < 0x80; });
  if (ascii_) ascii_text_.assign(text_.begin(), text_.end());
}

namespace {

// The byte of a mask's lowest set bit, in memory order.
std::size_t byte_at_bit(int bit) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(bit / 8);
  return static_cast<std::size_t>(7 - bit / 8);
}

// Whether a line of the note, folded as fold_case_bytes_ascii folds it, holds
// text (folded, all ASCII, 1-40 bytes). The stored bytes are tested as they
// are: a byte folds to a text byte c only when it is c with or without 0x20
// (a letter in either case; a 0 byte shows as a blank), so the places where
// the first and the last byte of text could match are found sixteen at a time
// with that bit set, and only those are folded and compared in full.
bool lines_hold_ascii(const NoteRecord& note, std::string_view text) {
  const std::size_t len = text.size();
  if (len > NOTE_LINE_CHARS) return false;
  const std::array<char, 256>& fold = ascii_fold_table();
  // Room after the last line for the pieces read past its end.
  char lines[NOTE_LINES_CHARS + NOTE_LINE_CHARS + 16] = {};
  std::memcpy(lines, note.lines.data(), NOTE_LINES_CHARS);
  const auto first = static_cast<unsigned char>(text.front() | 0x20);
  const auto last = static_cast<unsigned char>(text.back() | 0x20);
  std::array<std::size_t, NOTE_LINES> used;
  used.fill(NOTE_LINE_CHARS + 1);  // taken at the first place in the line that may match
  for (std::size_t at = 0; at < NOTE_LINES_CHARS; at += 16) {
    const ByteVector places = passing((load_vector(lines + at) | 0x20) == first) &
                              passing((load_vector(lines + at + len - 1) | 0x20) == last);
    const std::uint64_t halves[2] = {low_mask(places), high_mask(places)};
    for (std::size_t h = 0; h < 2; ++h) {
      for (std::uint64_t half = halves[h]; half != 0; half &= half - 1) {
        const std::size_t place = at + 8 * h + byte_at_bit(std::countr_zero(half));
        const std::size_t n = place / NOTE_LINE_CHARS;
        const std::size_t start = place % NOTE_LINE_CHARS;
        const char* const line = lines + n * NOTE_LINE_CHARS;
        if (used[n] > NOTE_LINE_CHARS) used[n] = note_text_length(line, NOTE_LINE_CHARS);
        if (start + len > used[n]) continue;
        std::size_t k = 0;
        while (k < len && fold[static_cast<unsigned char>(line[start + k])] == text[k]) ++k;
        if (k == len) return true;
      }
    }
  }
  return false;
}

}  // namespace

void SearchNoteSink::note(const ListedNote& note) {
  if (ascii_) {
    // Byte for byte, as most searches are typed on an ASCII keyboard. An empty
    // text is found in every note.
    if (ascii_text_.empty() || lines_hold_ascii(note.record, ascii_text_)) next_.note(note);
    return;
  }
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
