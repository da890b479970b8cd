#include "notes_tool/ics_output.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "notes_tool/byte_words.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/note_text.hpp"

namespace {

constexpr std::size_t LINE_OCTETS = 75;

// Room for one note's event: the texts of its lines 2-4 with the newlines
// between them, or its comment, are the longest of its texts; each is at most
// twice as long escaped, and the three long properties (summary, description,
// comment) are folded.
constexpr std::size_t ICS_TEXT_ROOM = NOTE_LINES * (note_utf8_room(NOTE_LINE_CHARS) + 1) + 128;
constexpr std::size_t ICS_LINE_ROOM = 32 + 2 * ICS_TEXT_ROOM;
constexpr std::size_t ICS_EVENT_ROOM = 3 * content_line_room(ICS_LINE_ROOM) + 512;

}  // namespace

char* put_content_line(char* out, std::string_view line) {
  std::size_t limit = LINE_OCTETS;
  while (line.size() > limit) {
    std::size_t cut = limit;
    // Never end a part inside a UTF-8 sequence: back off to its lead byte.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = limit;  // no lead byte at all: not UTF-8, cut where the limit is
    std::memcpy(out, line.data(), cut);
    std::memcpy(out + cut, "\r\n ", 3);
    out += cut + 3;
    line.remove_prefix(cut);
    // A continuation line's leading blank counts against its 75 octets.
    limit = LINE_OCTETS - 1;
  }
  std::memcpy(out, line.data(), line.size());
  std::memcpy(out + line.size(), "\r\n", 2);
  return out + line.size() + 2;
}

void append_content_line(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  out.resize(start + content_line_room(line.size()));
  char* const end = put_content_line(out.data() + start, line);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void write_content_line(std::ostream& out, std::string_view line) {
  std::string folded;
  append_content_line(folded, line);
  out.write(folded.data(), static_cast<std::streamsize>(folded.size()));
}

char* put_ics_text(char* out, std::string_view text) {
  while (!text.empty()) {
    // Eight bytes that need no escape go over in one piece.
    if (text.size() >= 8) {
      const std::uint64_t word = load_word(text.data());
      if (!holds_byte(word, '\\') && !holds_byte(word, ';') && !holds_byte(word, ',') &&
          !holds_byte(word, '\n') && !holds_byte(word, '\r')) {
        std::memcpy(out, &word, 8);
        out += 8;
        text.remove_prefix(8);
        continue;
      }
    }
    const std::size_t part = std::min<std::size_t>(8, text.size());
    for (const char c : text.substr(0, part)) {
      switch (c) {
        case '\\': *out++ = '\\'; *out++ = '\\'; break;
        case ';': *out++ = '\\'; *out++ = ';'; break;
        case ',': *out++ = '\\'; *out++ = ','; break;
        case '\n': *out++ = '\\'; *out++ = 'n'; break;
        case '\r': break;  // dropped
        default: *out++ = c; break;
      }
    }
    text.remove_prefix(part);
  }
  return out;
}

std::string ics_text(std::string_view text) {
  std::string escaped(2 * text.size(), '\0');
  escaped.resize(static_cast<std::size_t>(put_ics_text(escaped.data(), text) - escaped.data()));
  return escaped;
}

IcsNoteSink::IcsNoteSink(std::ostream& out, std::time_t now)
    : own_(std::make_unique<OutputBlock>(out)), out_(*own_) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[80];  // wide enough for any int fields, so nothing is cut
  std::snprintf(text, sizeof text, "DTSTAMP:%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  append_content_line(stamp_, text);
}

IcsNoteSink::IcsNoteSink(OutputBlock& part, const std::string& stamp)
    : out_(part), stamp_(stamp) {}

std::unique_ptr<NoteSink> IcsNoteSink::part_sink(OutputBlock& part) const {
  return std::unique_ptr<NoteSink>(new IcsNoteSink(part, stamp_));
}

bool IcsNoteSink::put_part(std::string_view bytes) {
  write_batch();
  out_.write_through(bytes);
  return out_.good();
}

void IcsNoteSink::flush() {
  write_batch();
  out_.flush_through();
}

void IcsNoteSink::start() {
  for (const char* line : {"BEGIN:VCALENDAR", "VERSION:2.0",
                           "PRODID:-//perpcal//perpcal-notes 1.0.0//EN", "CALSCALE:GREGORIAN"})
    put_line(line);
}

void IcsNoteSink::put_line(std::string_view line) {
  char* const at = out_.reserve(content_line_room(line.size()));
  out_.commit(put_content_line(at, line));
}

void IcsNoteSink::note(const ListedNote& note) {
  batch_[batched_++] = note;
  if (batched_ == batch_.size()) write_batch();
}

void IcsNoteSink::write_batch() {
  std::array<const NoteRecord*, ICS_BATCH> records;
  std::array<std::uint64_t, ICS_BATCH> hashes;
  for (std::size_t k = 0; k < batched_; ++k) records[k] = &batch_[k].record;
  note_content_hashes(records.data(), batched_, hashes.data());
  for (std::size_t k = 0; k < batched_; ++k) write_event(batch_[k], hashes[k]);
  batched_ = 0;
}

namespace {

using namespace std::chrono;

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Two decimal digits of 0-99.
char* put_two(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
  return at + 2;
}

char* put_date(char* at, const year_month_day& ymd) {
  at = put_decimal(at, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
  at = put_decimal(at, static_cast<unsigned>(ymd.month()), 2);
  return put_decimal(at, static_cast<unsigned>(ymd.day()), 2);
}

// Ends the property written whole from start to end with CRLF, folded where it
// passes 75 octets.
char* end_property(char* start, char* end) {
  const auto len = static_cast<std::size_t>(end - start);
  if (len <= LINE_OCTETS) return put(end, "\r\n");
  char line[ICS_LINE_ROOM];
  std::memcpy(line, start, len);
  return put_content_line(start, {line, len});
}

// A stored line's first len bytes as an escaped TEXT value: put_ics_text over
// its glyphs. It reads the whole line and may write up to 2 * NOTE_LINE_ROOM bytes.
char* put_ics_line(char* out, const char* line, std::size_t len) {
  // Most lines are printable ASCII with nothing to escape: the whole line goes
  // over sixteen bytes at a time, zeros as blanks, and only its text is counted.
  const auto odd = [](ByteVector v) {
    return not_ascii_glyphs(v) | passing(v == ',') | passing(v == ';') | passing(v == '\\');
  };
  const ByteVector a = zeros_as_blanks(load_vector(line));
  const ByteVector b = zeros_as_blanks(load_vector(line + 16));
  const ByteVector c = zeros_as_blanks(load_vector(line + 24));
  if (!any_passing(odd(a) | odd(b) | odd(c))) {
    std::memcpy(out, &a, 16);
    std::memcpy(out + 16, &b, 16);
    std::memcpy(out + 24, &c, 16);
    return out + len;
  }
  char glyphs[NOTE_LINE_ROOM];
  const char* const end = put_utf8(glyphs, line, len);
  return put_ics_text(out, {glyphs, static_cast<std::size_t>(end - glyphs)});
}

// Each byte's two hexadecimal digits.
constexpr std::array<char, 512> HEX_PAIRS = [] {
  std::array<char, 512> pairs{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    pairs[2 * byte] = "0123456789abcdef"[byte >> 4];
    pairs[2 * byte + 1] = "0123456789abcdef"[byte & 15];
  }
  return pairs;
}();

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void IcsNoteSink::take_day(const ListedNote& note) {
  IcsDay& d = day_;
  d.year = note.year;
  d.month = note.month;
  d.day = note.day;
  d.slot = note.slot;
  const year_month_day given{year{note.year}, month{static_cast<unsigned>(note.month)},
                             day{static_cast<unsigned>(note.day)}};
  d.real_day = note.day != 0 && given.ok();
  const year_month_day date =
      d.real_day ? given
                 : year_month_day{year{note.year}, month{static_cast<unsigned>(note.month)}, day{1}};
  char* at = put(d.uid, "UID:");
  at = put_decimal(at, static_cast<unsigned>(note.year), 4);
  *at++ = '-';
  at = put_decimal(at, static_cast<unsigned>(note.month), 2);
  at = put(at, "-s");
  at = put_decimal(at, static_cast<unsigned>(note.slot), 2);
  at = put(at, "-n");
  d.uid_len = static_cast<std::size_t>(at - d.uid);
  d.date_len = static_cast<std::size_t>(put_date(d.date, date) - d.date);
  at = put_date(put(d.all_day, "DTSTART;VALUE=DATE:"), date);
  at = put_date(put(put(at, "\r\n"), "DTEND;VALUE=DATE:"), year_month_day{sys_days{date} + days{1}});
  d.all_day_len = static_cast<std::size_t>(put(at, "\r\n") - d.all_day);
}

void IcsNoteSink::write_event(const ListedNote& note, std::uint64_t hash) {
  if (note.year != day_.year || note.month != day_.month || note.day != day_.day ||
      note.slot != day_.slot)
    take_day(note);
  const NoteRecord& record = note.record;

  // The event is written in place in the output block; a property that may
  // pass 75 octets is written whole and then folded.
  char* const start = out_.reserve(ICS_EVENT_ROOM);
  char* out = put(start, "BEGIN:VEVENT\r\n");
  out = put(out, {day_.uid, day_.uid_len});
  out = put_decimal(out, static_cast<unsigned long long>(note.position));
  out = put(put(out, ICS_UID_SUFFIX), "\r\n");
  out = put(out, stamp_);
  int hour = 0;
  int minute = 0;
  bool timed = false;
  if (digit(record.hour_text[0]) && digit(record.hour_text[1]) && digit(record.minute_text[0]) &&
      digit(record.minute_text[1])) {
    // A time typed in full, as nearly every one is.
    hour = (record.hour_text[0] - '0') * 10 + (record.hour_text[1] - '0');
    minute = (record.minute_text[0] - '0') * 10 + (record.minute_text[1] - '0');
    timed = hour <= 23 && minute <= 59;
  } else {
    timed = note_clock_time(record, hour, minute);
  }
  if (timed) {
    out = put(put(out, "DTSTART:"), {day_.date, day_.date_len});
    *out++ = 'T';
    out = put_two(put_two(out, static_cast<unsigned>(hour)), static_cast<unsigned>(minute));
    out = put(out, "00\r\n");
  } else {
    out = put(out, {day_.all_day, day_.all_day_len});
  }

  // Line 1 is the summary, lines 2-4 the description (trailing empty ones
  // dropped, those between kept as empty lines).
  const char* lines = record.lines.data();
  std::array<std::size_t, NOTE_LINES> lengths;
  const std::size_t used = note_line_lengths(record, lengths);
  char* property = out;
  out = end_property(property, put_ics_line(put(property, "SUMMARY:"), lines, lengths[0]));
  if (used > 1) {
    property = out;
    char* end = put(property, "DESCRIPTION:");
    for (std::size_t n = 1; n < used; ++n) {
      if (n > 1) end = put(end, "\\n");
      end = put_ics_line(end, lines + n * NOTE_LINE_CHARS, lengths[n]);
    }
    out = end_property(property, end);
  }
  if (note.day == 0 || !day_.real_day || !timed) out = put_comment(out, note, timed);

  out = put(put(out, ICS_NOTE_HASH_PROPERTY), ":");
  for (int shift = 56; shift >= 0; shift -= 8) out = put(out, {&HEX_PAIRS[2 * ((hash >> shift) & 0xFF)], 2});
  out = put(out, "\r\nEND:VEVENT\r\n");
  out_.commit(out);
}

char* IcsNoteSink::put_comment(char* out, const ListedNote& note, bool timed) const {
  // What the note's own fields cannot say goes into a comment, so that the
  // summary is line 1 and the description lines 2-4, as an import reads them.
  char text[ICS_TEXT_ROOM];
  char* end = text;
  const std::string_view month_word = MONTH_FULL_NAMES[note.month - 1];
  if (note.day == 0) {
    end = put(put(put(end, "A note for "), month_word), " ");
    end = put(put_decimal(end, static_cast<unsigned>(note.year)), " without a day.");
  } else if (!day_.real_day) {
    end = put_decimal(put(end, "A note for "), static_cast<unsigned>(note.day));
    end = put(put(put(end, " "), month_word), " ");
    end = put_decimal(end, static_cast<unsigned>(note.year));
    end = put(end, ", a day the Gregorian calendar does not have.");
  }
  char typed[2 * note_utf8_room(2)];
  const char* const typed_end = timed ? typed : put_note_time_text(typed, note.record);
  if (typed_end != typed) {
    if (end != text) *end++ = '\n';
    end = put(put(end, "Time as typed: "), {typed, static_cast<std::size_t>(typed_end - typed)});
  }
  if (end == text) return out;
  return end_property(out, put_ics_text(put(out, "COMMENT:"), {text, static_cast<std::size_t>(end - text)}));
}

void IcsNoteSink::finish() {
  write_batch();
  put_line("END:VCALENDAR");
  out_.flush();
}
