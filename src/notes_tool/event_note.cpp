#include "notes_tool/event_note.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <sys/stat.h>

#include "console/cp437.hpp"
#include "notes_tool/ics_lines.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/note_text.hpp"

namespace {

constexpr char32_t STAND_IN = U'?';
constexpr std::size_t SUMMARY_LINES = 1;

std::uint64_t fnv(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// UTF-8 to code points; a malformed sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  for (std::size_t n = 0; n < text.size();) {
    const auto lead = static_cast<unsigned char>(text[n]);
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2
                                  : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (lead >= 0xF5) extra = -1;
    char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool good = extra >= 0 && n + extra < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[n + k]);
      good = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (good && extra > 0 && (code < (extra == 1 ? 0x80u : extra == 2 ? 0x800u : 0x10000u) ||
                              code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
      good = false;
    if (!good) {
      out += U'\uFFFD';
      ++n;
      continue;
    }
    out += code;
    n += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  char bytes[4];
  for (char32_t c : text) out.append(bytes, static_cast<std::size_t>(encode_utf8(c, bytes)));
  return out;
}

void trim_right(std::u32string& text) {
  while (!text.empty() && text.back() == U' ') text.pop_back();
}

// Lays one paragraph out on lines of 40 at word boundaries; a word longer than
// a line is cut where the line ends.
void wrap_paragraph(std::u32string text, std::vector<std::u32string>& out) {
  trim_right(text);
  while (text.size() > NOTE_LINE_CHARS) {
    std::size_t cut = text.rfind(U' ', NOTE_LINE_CHARS);
    std::size_t next = cut + 1;
    if (cut == std::u32string::npos || cut == 0) next = cut = NOTE_LINE_CHARS;
    std::u32string line = text.substr(0, cut);
    trim_right(line);
    out.push_back(line);
    while (next < text.size() && text[next] == U' ') ++next;
    text.erase(0, next);
  }
  out.push_back(text);
}

// Text as code points a note can hold: tabs as blanks, other controls and
// characters without a code page 437 form as the stand-in.
std::u32string note_characters(std::string_view utf8, bool& stood_in) {
  std::u32string text = decode_utf8(utf8);
  for (char32_t& c : text) {
    if (c == U'\t') c = U' ';
    if (c == U'\n') continue;
    if (c == U'\r') {
      c = U' ';
      continue;
    }
    if (c < 0x20 || unicode_to_cp437(c) < 0) {
      c = STAND_IN;
      stood_in = true;
    }
  }
  return text;
}

// Summary on line 1, description on lines 2-4; true when all of it fits.
bool lay_out_text(std::string_view summary, std::string_view description,
                  std::array<std::string, NOTE_LINES>& lines, bool& stood_in) {
  bool fits = true;
  std::u32string head = note_characters(summary, stood_in);
  for (char32_t& c : head)
    if (c == U'\n') c = U' ';
  std::vector<std::u32string> first;
  wrap_paragraph(head, first);
  if (first.size() > SUMMARY_LINES) fits = false;
  lines[0] = encode(first[0]);
  std::vector<std::u32string> rest;
  std::u32string body = note_characters(description, stood_in);
  std::size_t start = 0;
  while (!body.empty() && start <= body.size()) {
    std::size_t end = body.find(U'\n', start);
    if (end == std::u32string::npos) end = body.size();
    wrap_paragraph(body.substr(start, end - start), rest);
    start = end + 1;
  }
  while (!rest.empty() && rest.back().empty()) rest.pop_back();
  if (rest.size() > NOTE_LINES - SUMMARY_LINES) fits = false;
  for (std::size_t n = SUMMARY_LINES; n < NOTE_LINES; ++n)
    lines[n] = n - SUMMARY_LINES < rest.size() ? encode(rest[n - SUMMARY_LINES]) : std::string();
  return fits;
}

// A DATE or DATE-TIME value of a start or an end.
struct IcsTime {
  bool valid = false;
  bool date_only = false;
  bool utc = false;
  std::tm tm{};
};

IcsTime parse_time(const IcsLine& line) {
  IcsTime time;
  const std::string& v = line.value;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail[4] = {};
  if (v.size() == 8 && std::sscanf(v.c_str(), "%4d%2d%2d", &y, &mo, &d) == 3) {
    time.date_only = true;
  } else if ((v.size() == 15 || v.size() == 16) &&
             std::sscanf(v.c_str(), "%4d%2d%2dT%2d%2d%2d%1s", &y, &mo, &d, &h, &mi, &s, tail) >=
                 6) {
    if (tail[0] != 0 && tail[0] != 'Z' && tail[0] != 'z') return time;
    time.utc = tail[0] != 0;
  } else {
    return time;
  }
  for (char c : v)
    if (c != 'T' && c != 'Z' && c != 'z' && (c < '0' || c > '9')) return time;
  const std::chrono::year_month_day date{std::chrono::year{y},
                                         std::chrono::month{static_cast<unsigned>(mo)},
                                         std::chrono::day{static_cast<unsigned>(d)}};
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return time;
  time.tm.tm_year = y - 1900;
  time.tm.tm_mon = mo - 1;
  time.tm.tm_mday = d;
  time.tm.tm_hour = h;
  time.tm.tm_min = mi;
  time.tm.tm_sec = s;
  time.valid = true;
  return time;
}

// A zone name that names a file of the system's zone database and nothing else.
bool known_zone(const std::string& zone) {
  if (zone.empty() || zone.size() > 64 || zone.front() == '/' ||
      zone.find("..") != std::string::npos)
    return false;
  for (char c : zone)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("/_+-", c) == nullptr)
      return false;
  struct stat info{};
  return ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The wall time in zone as seconds since the epoch, through the C library's
// own zone rules; the process's zone is put back afterwards.
std::time_t zoned_time(std::tm tm, const std::string& zone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", (":" + zone).c_str(), 1);
  ::tzset();
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  if (old != nullptr)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  return seconds;
}

// The time as this machine's local wall time. zone_ok is false for a zone the
// system does not know, which is then read as local time.
std::tm local_time_of(const IcsTime& time, const IcsLine& line, bool& zone_ok) {
  zone_ok = true;
  if (time.date_only) return time.tm;
  std::tm copy = time.tm;
  std::time_t seconds = 0;
  if (time.utc) {
    seconds = ::timegm(&copy);
  } else {
    const std::string zone = ics_param(line.params, "TZID");
    if (zone.empty()) return time.tm;
    if (!known_zone(zone)) {
      zone_ok = false;
      return time.tm;
    }
    seconds = zoned_time(copy, zone);
  }
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

std::string date_text(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::string start_line(const NoteFields& fields) {
  if (!fields.timed) return "DTSTART;VALUE=DATE:" + date_text(fields.year, fields.month, fields.day);
  char text[16];
  std::snprintf(text, sizeof text, "T%02d%02d00", fields.hour, fields.minute);
  return "DTSTART:" + date_text(fields.year, fields.month, fields.day) + text;
}

std::string day_after(const NoteFields& fields) {
  using namespace std::chrono;
  const year_month_day next{sys_days{year_month_day{year{fields.year},
                                                    month{static_cast<unsigned>(fields.month)},
                                                    day{static_cast<unsigned>(fields.day)}}} +
                            days{1}};
  return date_text(static_cast<int>(next.year()), static_cast<int>(unsigned(next.month())),
                   static_cast<int>(unsigned(next.day())));
}

std::string stamp_of(std::time_t now) {
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string content_line(std::string_view text) {
  std::ostringstream out;
  write_content_line(out, text);
  return out.str();
}

std::string description_text(const NoteFields& fields) {
  std::size_t used = NOTE_LINES;
  while (used > SUMMARY_LINES && fields.lines[used - 1].empty()) --used;
  std::string text;
  for (std::size_t n = SUMMARY_LINES; n < used; ++n)
    text += fields.lines[n] + (n + 1 < used ? "\n" : "");
  return text;
}

// Minutes from the year 0 of a wall time, to compare a start with an end.
long long wall_minutes(const std::tm& tm) {
  using namespace std::chrono;
  const sys_days day{year_month_day{year{tm.tm_year + 1900},
                                    month{static_cast<unsigned>(tm.tm_mon + 1)},
                                    std::chrono::day{static_cast<unsigned>(tm.tm_mday)}}};
  return static_cast<long long>(day.time_since_epoch().count()) * 1440 + tm.tm_hour * 60 +
         tm.tm_min;
}

// The start the file's event reads as, and the lines of its text.
struct EventView {
  bool has_start = false;
  IcsTime start;
  bool zone_ok = true;
  std::tm local{};
  std::string summary;
  std::string description;
};

EventView view_event(const std::vector<IcsLine>& lines, const IcsEventSpan& span) {
  EventView view;
  for_each_event_property(lines, span, [&](std::size_t, const IcsLine& line) {
    if (line.name == "DTSTART" && !view.has_start) {
      view.has_start = true;
      view.start = parse_time(line);
      if (view.start.valid) view.local = local_time_of(view.start, line, view.zone_ok);
    } else if (line.name == "SUMMARY") {
      view.summary = ics_unescape(line.value);
    } else if (line.name == "DESCRIPTION") {
      view.description = ics_unescape(line.value);
    }
  });
  return view;
}

}  // namespace

std::uint64_t bytes_digest(std::string_view bytes) { return fnv(14695981039346656037ULL, bytes); }

bool NoteFields::empty_text() const {
  for (const std::string& line : lines)
    if (!line.empty()) return false;
  return true;
}

std::string fields_label(const NoteFields& fields) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", fields.year, fields.month, fields.day);
  std::string text = first_line_with_text(fields.lines);
  return text.empty() ? date : std::string(date) + " " + text;
}

std::uint64_t fields_digest(const NoteFields& fields) {
  char head[48];
  std::snprintf(head, sizeof head, "%d-%d-%d %d %d:%d", fields.year, fields.month, fields.day,
                fields.timed ? 1 : 0, fields.hour, fields.minute);
  std::uint64_t hash = fnv(14695981039346656037ULL, head);
  for (const std::string& line : fields.lines) hash = fnv(fnv(hash, "\n"), line);
  return hash;
}

NoteFields fields_of_note(const ListedNote& note) {
  using namespace std::chrono;
  NoteFields fields;
  fields.year = note.year;
  fields.month = note.month;
  const year_month_day given{year{note.year}, month{static_cast<unsigned>(note.month)},
                             day{static_cast<unsigned>(note.day)}};
  fields.day = note.day != 0 && given.ok() ? note.day : 1;
  fields.timed = note_clock_time(note.record, fields.hour, fields.minute);
  if (!fields.timed) fields.hour = fields.minute = 0;
  fields.lines = note_lines_utf8(note.record);
  return fields;
}

bool note_is_empty(const NoteRecord& note) {
  for (char c : note.hour_text)
    if (c != ' ' && c != 0) return false;
  for (char c : note.minute_text)
    if (c != ' ' && c != 0) return false;
  for (char c : note.lines)
    if (c != ' ' && c != 0) return false;
  return true;
}

NoteRecord record_of_fields(const NoteFields& fields, bool day_less) {
  NoteRecord record;
  char time[8];
  if (fields.timed) {
    std::snprintf(time, sizeof time, "%02d%02d", fields.hour, fields.minute);
  } else {
    std::memcpy(time, "    ", 4);
  }
  std::memcpy(record.hour_text.data(), time, 2);
  std::memcpy(record.minute_text.data(), time + 2, 2);
  char date[24];
  if (day_less)
    std::snprintf(date, sizeof date, "%s   ,%04d", MONTH_ABBREVIATIONS[fields.month - 1],
                  fields.year);
  else
    std::snprintf(date, sizeof date, "%s %2d,%04d", MONTH_ABBREVIATIONS[fields.month - 1],
                  fields.day, fields.year);
  std::memcpy(record.date_text.data(), date, NOTE_DATE_CHARS);
  record.lines.fill(0);
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    std::size_t at = n * NOTE_LINE_CHARS;
    for (char32_t c : decode_utf8(fields.lines[n])) {
      if (at == (n + 1) * NOTE_LINE_CHARS) break;
      const int byte = unicode_to_cp437(c);
      record.lines[at++] = static_cast<char>(byte < 0 ? '?' : byte);
    }
  }
  return record;
}

EventReading read_event_file(std::string_view text) {
  EventReading reading;
  const std::vector<IcsLine> lines = split_ics_lines(text);
  const IcsEventSpan span = find_main_event(lines);
  if (!span.found) {
    reading.problem = "holds no event";
    return reading;
  }
  const EventView view = view_event(lines, span);
  bool recurring = false;
  bool alarms = false;
  for (std::size_t n = span.begin + 1; n < span.end; ++n)
    if (lines[n].name == "BEGIN" && lines[n].value == "VALARM") alarms = true;
  for_each_event_property(lines, span, [&](std::size_t, const IcsLine& line) {
    if (line.name == "UID" && reading.uid.empty()) reading.uid = line.value;
    if (line.name == "RRULE" || line.name == "RDATE") recurring = true;
  });
  if (!view.has_start || !view.start.valid) {
    reading.problem = view.has_start ? "has a start that is not a date" : "has no start";
    return reading;
  }
  NoteFields& fields = reading.fields;
  fields.year = view.local.tm_year + 1900;
  fields.month = view.local.tm_mon + 1;
  fields.day = view.local.tm_mday;
  if (fields.year < NOTE_FIRST_YEAR || fields.year > NOTE_LAST_YEAR) {
    reading.problem = "starts outside the calendar's years " + std::to_string(NOTE_FIRST_YEAR) +
                      "-" + std::to_string(NOTE_LAST_YEAR);
    return reading;
  }
  fields.timed = !view.start.date_only;
  if (fields.timed) {
    fields.hour = view.local.tm_hour;
    fields.minute = view.local.tm_min;
  }
  bool stood_in = false;
  if (!lay_out_text(view.summary, view.description, fields.lines, stood_in))
    reading.cut.push_back("text beyond four lines of 40");
  if (stood_in) reading.cut.push_back("characters the calendar cannot show (shown as ?)");
  if (recurring) reading.cut.push_back("a recurrence (the note is on its first day)");
  if (!view.zone_ok) reading.cut.push_back("a time zone this system does not know");
  if (span.events > 1) reading.cut.push_back("more than one event");
  (void)alarms;  // alarms, ends, categories: the file keeps them and the note needs none
  reading.usable = true;
  return reading;
}

std::string event_file_for_note(const NoteFields& fields, std::string_view uid, std::time_t now) {
  std::ostringstream out;
  write_content_line(out, "BEGIN:VCALENDAR");
  write_content_line(out, "VERSION:2.0");
  write_content_line(out, "PRODID:-//perpcal//perpcal-notes 1.0.0//EN");
  write_content_line(out, "BEGIN:VEVENT");
  write_content_line(out, "UID:" + std::string(uid));
  write_content_line(out, "DTSTAMP:" + stamp_of(now));
  write_content_line(out, start_line(fields));
  if (!fields.timed) write_content_line(out, "DTEND;VALUE=DATE:" + day_after(fields));
  write_content_line(out, "SUMMARY:" + ics_text(fields.lines[0]));
  const std::string description = description_text(fields);
  if (!description.empty()) write_content_line(out, "DESCRIPTION:" + ics_text(description));
  write_content_line(out, "END:VEVENT");
  write_content_line(out, "END:VCALENDAR");
  return out.str();
}

std::string rewrite_event_file(std::string_view text, const NoteFields& fields, std::time_t now) {
  std::vector<IcsLine> lines = split_ics_lines(text);
  const IcsEventSpan span = find_main_event(lines);
  if (!span.found) return event_file_for_note(fields, "", now);
  const EventView view = view_event(lines, span);
  // What the file reads as now, to change only what the note changed.
  EventReading before = read_event_file(text);
  std::array<std::string, NOTE_LINES> old_lines{};
  bool ignored = false;
  lay_out_text(view.summary, view.description, old_lines, ignored);
  const NoteFields& old = before.fields;
  const bool start_same = before.usable && old.year == fields.year && old.month == fields.month &&
                          old.day == fields.day && old.timed == fields.timed &&
                          old.hour == fields.hour && old.minute == fields.minute;
  const bool summary_same = old_lines[0] == fields.lines[0];
  bool text_same = true;
  for (std::size_t n = SUMMARY_LINES; n < NOTE_LINES; ++n)
    text_same = text_same && old_lines[n] == fields.lines[n];

  std::tm new_start{};
  new_start.tm_year = fields.year - 1900;
  new_start.tm_mon = fields.month - 1;
  new_start.tm_mday = fields.day;
  new_start.tm_hour = fields.hour;
  new_start.tm_min = fields.minute;
  std::string out;
  bool summary_done = false, description_done = false, start_done = false, stamp_done = false;
  std::size_t insert_at = 0;  // where missing properties go: after BEGIN, or after the UID
  int depth = 0;              // components inside the event (alarms)
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const IcsLine& line = lines[n];
    const bool inside = n > span.begin && n < span.end;
    if (inside && line.name == "BEGIN") ++depth;
    const bool own = inside && depth == 0;
    if (inside && line.name == "END" && depth > 0) --depth;
    if (!own) {
      out += line.raw;
      if (n == span.begin) insert_at = out.size();
      continue;
    }
    if (line.name == "DTSTART" && !start_done) {
      start_done = true;
      out += start_same ? line.raw : content_line(start_line(fields));
    } else if (line.name == "DTEND" || line.name == "DURATION") {
      bool keep = start_same;
      if (!keep && line.name == "DURATION") {
        keep = view.start.date_only == !fields.timed;
      } else if (!keep) {
        const IcsTime end = parse_time(line);
        bool zone_ok = true;
        keep = end.valid && end.date_only == !fields.timed &&
               wall_minutes(local_time_of(end, line, zone_ok)) > wall_minutes(new_start);
      }
      if (keep) out += line.raw;
    } else if (line.name == "SUMMARY" && !summary_done) {
      summary_done = true;
      out += summary_same ? line.raw : content_line("SUMMARY:" + ics_text(fields.lines[0]));
    } else if (line.name == "DESCRIPTION" && !description_done) {
      description_done = true;
      const std::string description = description_text(fields);
      if (text_same)
        out += line.raw;
      else if (!description.empty())
        out += content_line("DESCRIPTION:" + ics_text(description));
    } else if (line.name == "DTSTAMP" && !stamp_done) {
      stamp_done = true;
      out += content_line("DTSTAMP:" + stamp_of(now));
    } else if (line.name == "SEQUENCE") {
      out += content_line("SEQUENCE:" + std::to_string(std::atoi(line.value.c_str()) + 1));
    } else {
      out += line.raw;
      if (line.name == "UID") insert_at = out.size();
    }
  }
  std::string inserted;
  if (!stamp_done) inserted += content_line("DTSTAMP:" + stamp_of(now));
  if (!start_done) inserted += content_line(start_line(fields));
  if (!summary_done) inserted += content_line("SUMMARY:" + ics_text(fields.lines[0]));
  if (!description_done && !description_text(fields).empty())
    inserted += content_line("DESCRIPTION:" + ics_text(description_text(fields)));
  if (!inserted.empty()) out.insert(insert_at, inserted);
  return out;
}

std::string event_file_with_uid(std::string_view text, std::string_view uid) {
  std::string out;
  int depth = 0;
  bool in_event = false;
  for (const IcsLine& line : split_ics_lines(text)) {
    if (line.name == "BEGIN") {
      ++depth;
      if (depth == 2) in_event = line.value == "VEVENT";
    }
    if (in_event && depth == 2 && line.name == "UID")
      out += content_line("UID:" + std::string(uid));
    else
      out += line.raw;
    if (line.name == "END" && depth > 0) --depth;
  }
  return out;
}
