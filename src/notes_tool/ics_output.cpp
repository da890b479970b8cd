#include "notes_tool/ics_output.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "notes_tool/import_state.hpp"
#include "notes_tool/note_text.hpp"

namespace {

constexpr std::size_t LINE_OCTETS = 75;

const char* const MONTH_WORDS[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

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
  for (const char c : text) {
    switch (c) {
      case '\\': *out++ = '\\'; *out++ = '\\'; break;
      case ';': *out++ = '\\'; *out++ = ';'; break;
      case ',': *out++ = '\\'; *out++ = ','; break;
      case '\n': *out++ = '\\'; *out++ = 'n'; break;
      case '\r': break;  // dropped
      default: *out++ = c; break;
    }
  }
  return out;
}

std::string ics_text(std::string_view text) {
  std::string escaped(2 * text.size(), '\0');
  escaped.resize(static_cast<std::size_t>(put_ics_text(escaped.data(), text) - escaped.data()));
  return escaped;
}

IcsNoteSink::IcsNoteSink(std::ostream& out, std::time_t now) : out_(out) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[80];  // wide enough for any int fields, so nothing is cut
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  stamp_ = text;
}

void IcsNoteSink::start() {
  write_content_line(out_, "BEGIN:VCALENDAR");
  write_content_line(out_, "VERSION:2.0");
  write_content_line(out_, "PRODID:-//perpcal//perpcal-notes 1.0.0//EN");
  write_content_line(out_, "CALSCALE:GREGORIAN");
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

void IcsNoteSink::write_event(const ListedNote& note, std::uint64_t hash) {
  using namespace std::chrono;
  const year_month_day given{year{note.year}, month{static_cast<unsigned>(note.month)},
                             day{static_cast<unsigned>(note.day)}};
  const bool real_day = note.day != 0 && given.ok();
  const year_month_day date =
      real_day ? given
               : year_month_day{year{note.year}, month{static_cast<unsigned>(note.month)}, day{1}};

  // The event is put together in one buffer and goes out in one write; each
  // property is first written whole into line, then folded into the event.
  char event[ICS_EVENT_ROOM];
  char line[ICS_LINE_ROOM];
  char* out = event;
  const auto fold = [&](const char* end) { out = put_content_line(out, {line, static_cast<std::size_t>(end - line)}); };
  const auto put = [](char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  };
  const auto put_date = [](char* at, const year_month_day& ymd) {
    at = put_decimal(at, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    at = put_decimal(at, static_cast<unsigned>(ymd.month()), 2);
    return put_decimal(at, static_cast<unsigned>(ymd.day()), 2);
  };

  out = put(out, "BEGIN:VEVENT\r\n");
  char* at = put(line, "UID:");
  at = put_decimal(at, static_cast<unsigned>(note.year), 4);
  *at++ = '-';
  at = put_decimal(at, static_cast<unsigned>(note.month), 2);
  at = put(at, "-s");
  at = put_decimal(at, static_cast<unsigned>(note.slot), 2);
  at = put(at, "-n");
  at = put_decimal(at, static_cast<unsigned long long>(note.position));
  fold(put(at, ICS_UID_SUFFIX));
  fold(put(put(line, "DTSTAMP:"), stamp_));
  int hour = 0;
  int minute = 0;
  const bool timed = note_clock_time(note.record, hour, minute);
  if (timed) {
    at = put_date(put(line, "DTSTART:"), date);
    *at++ = 'T';
    at = put_decimal(at, static_cast<unsigned>(hour), 2);
    at = put_decimal(at, static_cast<unsigned>(minute), 2);
    fold(put(at, "00"));
  } else {
    fold(put_date(put(line, "DTSTART;VALUE=DATE:"), date));
    fold(put_date(put(line, "DTEND;VALUE=DATE:"), year_month_day{sys_days{date} + days{1}}));
  }

  // Line 1 is the summary, lines 2-4 the description (trailing empty ones
  // dropped, those between kept as empty lines).
  char text[ICS_TEXT_ROOM];
  const char* lines = note.record.lines.data();
  std::array<std::size_t, NOTE_LINES> lengths;
  const std::size_t used = note_line_lengths(note.record, lengths);
  char* end = put_utf8(text, lines, lengths[0]);
  fold(put_ics_text(put(line, "SUMMARY:"), {text, static_cast<std::size_t>(end - text)}));
  if (used > 1) {
    end = text;
    for (std::size_t n = 1; n < used; ++n) {
      if (n > 1) *end++ = '\n';
      end = put_utf8(end, lines + n * NOTE_LINE_CHARS, lengths[n]);
    }
    fold(put_ics_text(put(line, "DESCRIPTION:"), {text, static_cast<std::size_t>(end - text)}));
  }

  // What the note's own fields cannot say goes into a comment, so that the
  // summary is line 1 and the description lines 2-4, as an import reads them.
  end = text;
  const std::string_view month_word = MONTH_WORDS[note.month - 1];
  if (note.day == 0) {
    end = put(put(put(end, "A note for "), month_word), " ");
    end = put(put_decimal(end, static_cast<unsigned>(note.year)), " without a day.");
  } else if (!real_day) {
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
  if (end != text)
    fold(put_ics_text(put(line, "COMMENT:"), {text, static_cast<std::size_t>(end - text)}));

  at = put(put(line, ICS_NOTE_HASH_PROPERTY), ":");
  for (int shift = 60; shift >= 0; shift -= 4) *at++ = "0123456789abcdef"[(hash >> shift) & 15];
  fold(at);
  out = put(out, "END:VEVENT\r\n");
  out_.write(event, out - event);
}

void IcsNoteSink::finish() {
  write_batch();
  write_content_line(out_, "END:VCALENDAR");
}
