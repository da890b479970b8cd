#include "notes_tool/ics_output.hpp"

#include <chrono>
#include <cstdio>

#include "notes_tool/import_state.hpp"
#include "notes_tool/note_text.hpp"

namespace {

constexpr std::size_t LINE_OCTETS = 75;

const char* const MONTH_WORDS[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

std::string ics_date(const std::chrono::year_month_day& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace

void write_content_line(std::ostream& out, std::string_view line) {
  std::size_t limit = LINE_OCTETS;
  while (line.size() > limit) {
    std::size_t cut = limit;
    // Never end a part inside a UTF-8 sequence: back off to its lead byte.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out << line.substr(0, cut) << "\r\n ";
    line.remove_prefix(cut);
    // A continuation line's leading blank counts against its 75 octets.
    limit = LINE_OCTETS - 1;
  }
  out << line << "\r\n";
}

std::string ics_text(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case ';': escaped += "\\;"; break;
      case ',': escaped += "\\,"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': break;
      default: escaped += c;
    }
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

  char uid[64];
  std::snprintf(uid, sizeof uid, "UID:%04d-%02d-s%02d-n%lld@perpcal-notes", note.year,
                note.month, note.slot, static_cast<long long>(note.position));

  write_content_line(out_, "BEGIN:VEVENT");
  write_content_line(out_, uid);
  write_content_line(out_, "DTSTAMP:" + stamp_);
  if (timed) {
    char start[32];
    std::snprintf(start, sizeof start, "DTSTART:%sT%02d%02d00", ics_date(date).c_str(), hour,
                  minute);
    write_content_line(out_, start);
  } else {
    write_content_line(out_, "DTSTART;VALUE=DATE:" + ics_date(date));
    write_content_line(out_, "DTEND;VALUE=DATE:" + ics_date(year_month_day{sys_days{date} + days{1}}));
  }
  write_content_line(out_, "SUMMARY:" + ics_text(summary));
  if (!description.empty()) write_content_line(out_, "DESCRIPTION:" + ics_text(description));
  if (!comment.empty()) write_content_line(out_, "COMMENT:" + ics_text(comment));
  char hash[48];
  std::snprintf(hash, sizeof hash, "%s:%016llx", ICS_NOTE_HASH_PROPERTY,
                static_cast<unsigned long long>(note_content_hash(note.record)));
  write_content_line(out_, hash);
  write_content_line(out_, "END:VEVENT");
}

void IcsNoteSink::finish() { write_content_line(out_, "END:VCALENDAR"); }
