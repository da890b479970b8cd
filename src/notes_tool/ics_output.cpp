#include "notes_tool/ics_output.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "notes_tool/import_state.hpp"
#include "notes_tool/note_text.hpp"

namespace {

constexpr std::size_t LINE_OCTETS = 75;

const char* const MONTH_WORDS[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

void append_ics_date(std::string& out, const std::chrono::year_month_day& date) {
  append_decimal(out, static_cast<int>(date.year()), 4);
  append_decimal(out, static_cast<unsigned>(date.month()), 2);
  append_decimal(out, static_cast<unsigned>(date.day()), 2);
}

}  // namespace

void append_content_line(std::string& out, std::string_view line) {
  std::size_t limit = LINE_OCTETS;
  while (line.size() > limit) {
    std::size_t cut = limit;
    // Never end a part inside a UTF-8 sequence: back off to its lead byte.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.data(), cut);
    out += "\r\n ";
    line.remove_prefix(cut);
    // A continuation line's leading blank counts against its 75 octets.
    limit = LINE_OCTETS - 1;
  }
  out.append(line.data(), line.size());
  out += "\r\n";
}

void write_content_line(std::ostream& out, std::string_view line) {
  std::string folded;
  append_content_line(folded, line);
  out.write(folded.data(), static_cast<std::streamsize>(folded.size()));
}

std::string ics_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  while (!text.empty()) {
    // The characters that need nothing go over in one run.
    const std::size_t plain = std::min(text.find_first_of("\\;,\n\r"), text.size());
    escaped.append(text.data(), plain);
    if (plain == text.size()) break;
    switch (text[plain]) {
      case '\\': escaped += "\\\\"; break;
      case ';': escaped += "\\;"; break;
      case ',': escaped += "\\,"; break;
      case '\n': escaped += "\\n"; break;
      default: break;  // '\r' is dropped
    }
    text.remove_prefix(plain + 1);
  }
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
  using namespace std::chrono;
  const year_month_day given{year{note.year}, month{static_cast<unsigned>(note.month)},
                             day{static_cast<unsigned>(note.day)}};
  const bool real_day = note.day != 0 && given.ok();
  const year_month_day date =
      real_day ? given
               : year_month_day{year{note.year}, month{static_cast<unsigned>(note.month)}, day{1}};

  // What the note's own fields cannot say goes into a comment, so that the
  // summary is line 1 and the description lines 2-4, as an import reads them.
  std::string comment;
  const char* month_word = MONTH_WORDS[note.month - 1];
  if (note.day == 0)
    comment += std::string("A note for ") + month_word + " " + std::to_string(note.year) +
               " without a day.\n";
  else if (!real_day)
    comment += "A note for " + std::to_string(note.day) + " " + month_word + " " +
               std::to_string(note.year) + ", a day the Gregorian calendar does not have.\n";
  int hour = 0;
  int minute = 0;
  const bool timed = note_clock_time(note.record, hour, minute);
  const std::string typed_time = note_time_text(note.record);
  if (!timed && !typed_time.empty()) comment += "Time as typed: " + typed_time + "\n";
  while (!comment.empty() && comment.back() == '\n') comment.pop_back();

  const auto lines = note_lines_utf8(note.record);
  std::size_t used = lines.size();
  while (used > 1 && lines[used - 1].empty()) --used;
  std::string description;
  for (std::size_t n = 1; n < used; ++n) description += lines[n] + (n + 1 < used ? "\n" : "");
  const std::string& summary = lines[0];

  // The event is put together in one buffer and goes out in one write.
  std::string& event = event_;
  std::string& line = line_;
  event.clear();
  append_content_line(event, "BEGIN:VEVENT");
  line = "UID:";
  append_decimal(line, note.year, 4);
  line += '-';
  append_decimal(line, note.month, 2);
  line += "-s";
  append_decimal(line, note.slot, 2);
  line += "-n";
  append_decimal(line, note.position);
  line += "@perpcal-notes";
  append_content_line(event, line);
  line = "DTSTAMP:";
  line += stamp_;
  append_content_line(event, line);
  if (timed) {
    line = "DTSTART:";
    append_ics_date(line, date);
    line += 'T';
    append_decimal(line, hour, 2);
    append_decimal(line, minute, 2);
    line += "00";
    append_content_line(event, line);
  } else {
    line = "DTSTART;VALUE=DATE:";
    append_ics_date(line, date);
    append_content_line(event, line);
    line = "DTEND;VALUE=DATE:";
    append_ics_date(line, year_month_day{sys_days{date} + days{1}});
    append_content_line(event, line);
  }
  append_content_line(event, "SUMMARY:" + ics_text(summary));
  if (!description.empty()) append_content_line(event, "DESCRIPTION:" + ics_text(description));
  if (!comment.empty()) append_content_line(event, "COMMENT:" + ics_text(comment));
  line = ICS_NOTE_HASH_PROPERTY;
  line += ':';
  const auto hash = static_cast<unsigned long long>(note_content_hash(note.record));
  for (int shift = 60; shift >= 0; shift -= 4) line += "0123456789abcdef"[(hash >> shift) & 15];
  append_content_line(event, line);
  append_content_line(event, "END:VEVENT");
  out_.write(event.data(), static_cast<std::streamsize>(event.size()));
}

void IcsNoteSink::finish() { write_content_line(out_, "END:VCALENDAR"); }
