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

TextNoteSink::TextNoteSink(std::ostream& out)
    : own_(std::make_unique<OutputBlock>(out)), out_(*own_) {}

TextNoteSink::TextNoteSink(OutputBlock& part) : out_(part), first_(false) {}

std::unique_ptr<NoteSink> TextNoteSink::part_sink(OutputBlock& part) const {
  return std::unique_ptr<NoteSink>(new TextNoteSink(part));
}

bool TextNoteSink::put_part(std::string_view bytes) {
  if (!bytes.empty()) {
    if (first_) bytes.remove_prefix(1);
    first_ = false;
    out_.write_through(bytes);
  }
  return out_.good();
}

void TextNoteSink::note(const ListedNote& note) {
  char* const start = out_.reserve(TEXT_NOTE_ROOM);
  char* out = start;
  if (!first_) *out++ = '\n';
  first_ = false;
  if (note.year != label_year_ || note.month != label_month_ || note.day != label_day_) {
    // As note_date_label writes it.
    char* end = put_decimal(label_, static_cast<unsigned>(note.year), 4);
    *end++ = '-';
    end = put_decimal(end, static_cast<unsigned>(note.month), 2);
    if (note.day != 0) {
      *end++ = '-';
      end = put_decimal(end, static_cast<unsigned>(note.day), 2);
    }
    label_len_ = static_cast<std::size_t>(end - label_);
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
  out = put_indented_lines(out, note.lines());
  out_.commit(out);
}

SearchNoteSink::SearchNoteSink(std::u32string folded_text, NoteSink& next)
    : text_(std::move(folded_text)), fold_(ascii_fold_table()), next_(next) {
  ascii_ = std::all_of(text_.begin(), text_.end(), [](char32_t c) { return c < 0x80; });
  if (ascii_) ascii_text_.assign(text_.begin(), text_.end());
}

SearchNoteSink::SearchNoteSink(std::u32string folded_text, std::unique_ptr<NoteSink> next)
    : SearchNoteSink(std::move(folded_text), *next) {
  own_next_ = std::move(next);
}

std::unique_ptr<NoteSink> SearchNoteSink::part_sink(OutputBlock& part) const {
  std::unique_ptr<NoteSink> next = next_.part_sink(part);
  if (!next) return nullptr;
  return std::make_unique<SearchNoteSink>(text_, std::move(next));
}

namespace {

// Whether a line of the note, folded as fold_case_bytes_ascii folds it, holds
// text (folded, all ASCII, 1-40 bytes). The stored bytes are tested as they
// are: a byte folds to a text byte c only when it is c with or without 0x20
// (a letter in either case; a 0 byte shows as a blank), so the places in a
// line where the first and the last byte of text could match are found forty
// at a time with that bit set, and only those are folded and compared in full.
bool lines_hold_ascii(const char* lines, std::string_view text, const std::array<char, 256>& fold) {
  const std::size_t len = text.size();
  if (len > NOTE_LINE_CHARS) return false;
  static_assert(NOTE_LINE_CHARS == 40, "three pieces of 16 cover a line");
  // Each byte of text with 0x20 set, in every byte of a vector.
  const ByteVector first = ByteVector{} + static_cast<unsigned char>(text.front() | 0x20);
  const ByteVector last = ByteVector{} + static_cast<unsigned char>(text.back() | 0x20);
  // The places where the text fits in a line.
  const std::uint64_t fits = (std::uint64_t{1} << (NOTE_LINE_CHARS - len + 1)) - 1;
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    const char* const line = lines + n * NOTE_LINE_CHARS;
    const ByteVector stored_a = load_vector(line);
    const ByteVector stored_b = load_vector(line + 16);
    const ByteVector stored_c = load_vector(line + 24);
    // A never-typed line holds no text at all.
    if (byte_bits(passing((stored_a | stored_b | stored_c) == 0)) == 0xFFFF) continue;
    const ByteVector a = stored_a | 0x20;
    const ByteVector b = stored_b | 0x20;
    const ByteVector c = stored_c | 0x20;
    const auto at = [&](ByteVector byte) {
      return static_cast<std::uint64_t>(byte_bits(passing(a == byte))) |
             static_cast<std::uint64_t>(byte_bits(passing(b == byte))) << 16 |
             static_cast<std::uint64_t>(byte_bits(passing(c == byte))) << 24;
    };
    std::uint64_t places = at(first) & (at(last) >> (len - 1)) & fits;
    if (places == 0) continue;
    const std::size_t used = note_line_length(line);
    for (; places != 0; places &= places - 1) {
      const auto start = static_cast<std::size_t>(std::countr_zero(places));
      if (start + len > used) break;  // and so every later place
      std::size_t k = 0;
      while (k < len && fold[static_cast<unsigned char>(line[start + k])] == text[k]) ++k;
      if (k == len) return true;
    }
  }
  return false;
}

}  // namespace

bool SearchNoteSink::may_take(const char* lines) const {
  if (!ascii_ || ascii_text_.empty()) return true;
  const bool holds = lines_hold_ascii(lines, ascii_text_, fold_);
  vouched_ = holds ? lines : nullptr;
  return holds;
}

void SearchNoteSink::note(const ListedNote& note) {
  if (ascii_) {
    // Byte for byte, as most searches are typed on an ASCII keyboard. An empty
    // text is found in every note.
    // The listing asks may_take first: the stored lines it found to hold the
    // text just now need no second look.
    const char* const lines = note.lines();
    if (ascii_text_.empty() || (vouched_ != nullptr && lines == vouched_) ||
        lines_hold_ascii(lines, ascii_text_, fold_))
      next_.note(note);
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
