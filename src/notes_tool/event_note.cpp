/*
 * Turns calendar event files into notes and notes back into event files. Reading picks one main
 * event, checks its start, lays its text out in a note record and takes the fields back from that
 * record, so they compare directly with those of a stored note. Rewriting compares the two sets of
 * fields and replaces only what the note changed, copying other properties and components from
 * their raw lines. The digests and the label work on the same fields.
 */
#include "notes_tool/event_note.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "notes/note_scan.hpp"
#include "notes_tool/ical_reader.hpp"
#include "notes_tool/ical_time.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/note_layout.hpp"
#include "notes_tool/note_text.hpp"

namespace {

// FNV-1a over 64 bits, wrapping on overflow. The running hash is passed in, so calls chain:
// hashing "a" and then "b" gives the same as hashing "ab".
std::uint64_t fnv(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The event a file stands for: the first VEVENT of its calendar that does not
// override one occurrence of another (it has no RECURRENCE-ID), else the first.
const IcalComponent* main_event(const IcalDocument& document, int& events) {
  // The result points into document, which must outlive it. events counts the overriding ones too,
  // and null comes back only when there are none.
  const IcalComponent* first = nullptr;
  const IcalComponent* main = nullptr;
  events = 0;
  for (const IcalComponent* event : ical_events(document)) {
    ++events;
    if (first == nullptr) first = event;
    if (main == nullptr && event->property("RECURRENCE-ID") == nullptr) main = event;
  }
  return main != nullptr ? main : first;
}

std::string text_of(const IcalComponent& event, const char* name) {
  const IcalProperty* property = event.property(name);
  return property != nullptr ? ical_unescape(property->value()) : std::string();
}

// The summary from line 1 on, the description after it, as import lays them out.
void lay_out_event_text(const IcalComponent& event, NoteRecord& record, LayoutLoss& loss) {
  const std::string summary = text_of(event, "SUMMARY");
  std::size_t line = lay_out_note_text(summary, 0, record, loss);
  // Without a summary the first line stays blank, so the description never moves up into the line
  // that a rewrite takes for the SUMMARY.
  if (summary.empty()) line = 1;
  lay_out_note_text(text_of(event, "DESCRIPTION"), line, record, loss);
}

std::string content_line(std::string_view text) {
  std::ostringstream out;
  write_content_line(out, text);
  return out.str();
}

std::string stamp_of(std::time_t now) {
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[80];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions; a now of 0 gives
  // 19700101T000000Z.
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string date_value(const NoteFields& fields) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", fields.year, fields.month, fields.day);
  return text;
}

// A timed start is written as plain local time, with neither a zone nor a Z: 7 March 1995 at 14:05
// gives DTSTART:19950307T140500.
std::string start_line(const NoteFields& fields) {
  if (!fields.timed) return "DTSTART;VALUE=DATE:" + date_value(fields);
  char text[16];
  std::snprintf(text, sizeof text, "T%02d%02d00", fields.hour, fields.minute);
  return "DTSTART:" + date_value(fields) + text;
}

// Joins the lines after the first. Empty lines at the end are dropped, but those in between stay:
// "", "b", "" gives a line break and then "b".
std::string description_of(const NoteFields& fields) {
  std::size_t used = NOTE_LINES;
  while (used > 1 && fields.lines[used - 1].empty()) --used;
  std::string text;
  for (std::size_t n = 1; n < used; ++n) text += fields.lines[n] + (n + 1 < used ? "\n" : "");
  return text;
}

// Minutes since 1970 of a local wall time, to tell whether an end follows a start.
long long wall_minutes(int year, int month, int day, int hour, int minute) {
  using namespace std::chrono;
  const sys_days date{year_month_day{std::chrono::year{year},
                                     std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}}};
  // Days times 1440 plus the minutes of the day: 2 January 1970 at 01:30 is 1440 + 90 = 1530. No
  // zone enters into it, so only differences between such values mean anything.
  return static_cast<long long>(date.time_since_epoch().count()) * 1440 + hour * 60 + minute;
}

// Whether an end (DTEND) still fits a start that is now fields' own.
bool end_still_fits(const IcalProperty& end, const NoteFields& fields) {
  LocalStart at;
  std::string problem;
  if (ical_local_start(end, at, problem) == StartResult::bad) return false;
  // all_day and timed are opposites, so equal values mean that one side is a date and the other a
  // time, which cannot be paired.
  if (at.all_day == fields.timed) return false;
  // The end must lie strictly later. With an end at 15:00, a start moved to 14:30 keeps it and one
  // moved to 15:00 loses it.
  return wall_minutes(at.year, at.month, at.day, at.hour, at.minute) >
         wall_minutes(fields.year, fields.month, fields.day, fields.hour, fields.minute);
}

// What the rewrite of the main event does.
struct Rewrite {
  // Points into the parsed document and is matched by address, so the document being written must
  // be the very one it was found in.
  const IcalComponent* event;
  NoteFields now_reads;  // what the file reads as
  bool readable;
  NoteFields wanted;     // what the note holds
  std::uint64_t note_hash;
  std::string stamp;
  bool start_kind_same;  // a date stays a date, a time a time
};

// Writes one property of the main event, raw where the note still agrees with it. The seen flags
// let only the first of a repeated property be replaced; later ones fall through to the last
// branch and are copied. They also tell write_component which properties were absent.
void write_property(std::string& out, const IcalProperty& property, const Rewrite& change,
                    bool& seen_start, bool& seen_summary, bool& seen_description,
                    bool& seen_stamp) {
  const NoteFields& old = change.now_reads;
  const NoteFields& want = change.wanted;
  const bool start_same = change.readable && old.year == want.year && old.month == want.month &&
                          old.day == want.day && old.timed == want.timed &&
                          old.hour == want.hour && old.minute == want.minute;
  // The old fields went through the note's layout, so a description too long for a note still
  // compares equal while the note is untouched, and its full text survives in the raw line. An
  // unreadable file never compares equal.
  bool description_same = change.readable;
  for (std::size_t n = 1; n < NOTE_LINES; ++n)
    description_same = description_same && old.lines[n] == want.lines[n];
  const std::string& name = property.name;
  if (name == "DTSTART" && !seen_start) {
    seen_start = true;
    out += content_line(start_same ? property.raw : start_line(want));
  } else if (name == "DTEND") {
    if (start_same || end_still_fits(property, want)) out += content_line(property.raw);
  } else if (name == "DURATION") {
    // A duration is relative to the start, so it survives a move to another day or hour, but not a
    // change between a date and a time.
    if (start_same || change.start_kind_same) out += content_line(property.raw);
  } else if (name == "SUMMARY" && !seen_summary) {
    seen_summary = true;
    const bool same = change.readable && old.lines[0] == want.lines[0];
    out += content_line(same ? property.raw : "SUMMARY:" + ics_text(want.lines[0]));
  } else if (name == "DESCRIPTION" && !seen_description) {
    seen_description = true;
    const std::string text = description_of(want);
    // When the note's lines after the first have been emptied, neither branch writes anything and
    // the property disappears from the file.
    if (description_same) out += content_line(property.raw);
    else if (!text.empty()) out += content_line("DESCRIPTION:" + ics_text(text));
  } else if (name == "DTSTAMP" && !seen_stamp) {
    seen_stamp = true;
    out += content_line("DTSTAMP:" + change.stamp);
  } else if (name == "SEQUENCE") {
    const std::string sequence(property.value());
    // atoi gives 0 for a value that is not a number, so such a sequence becomes 1. An event
    // without a SEQUENCE gets none.
    out += content_line("SEQUENCE:" + std::to_string(std::atoi(sequence.c_str()) + 1));
  } else if (name == ICS_NOTE_HASH_PROPERTY) {
    char hash[48];
    std::snprintf(hash, sizeof hash, "%s:%016llx", ICS_NOTE_HASH_PROPERTY,
                  static_cast<unsigned long long>(change.note_hash));
    out += content_line(hash);
  } else {
    out += content_line(property.raw);
  }
}

// Writes a component with its properties first and its children after them, recursively. With a
// null change everything is copied from the raw lines.
void write_component(std::string& out, const IcalComponent& component, const Rewrite* change) {
  out += content_line("BEGIN:" + component.name);
  const bool own = change != nullptr && &component == change->event;
  bool start = false, summary = false, description = false, stamp = false;
  for (const IcalProperty& property : component.properties) {
    if (own)
      write_property(out, property, *change, start, summary, description, stamp);
    else
      out += content_line(property.raw);
  }
  // Adds what the main event lacked, ahead of its child components. The description is added only
  // when there is text for it.
  if (own) {
    const NoteFields& want = change->wanted;
    if (!stamp) out += content_line("DTSTAMP:" + change->stamp);
    if (!start) out += content_line(start_line(want));
    if (!summary) out += content_line("SUMMARY:" + ics_text(want.lines[0]));
    if (!description && !description_of(want).empty())
      out += content_line("DESCRIPTION:" + ics_text(description_of(want)));
  }
  // change is handed down because the main event sits below the top component. Children of the
  // event itself do not match its address, so a DESCRIPTION inside an alarm is left alone.
  for (const IcalComponent& child : component.components) write_component(out, child, change);
  out += content_line("END:" + component.name);
}

}  // namespace

std::string fields_label(const NoteFields& fields) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", fields.year, fields.month, fields.day);
  const std::string text = first_line_with_text(fields.lines);
  return text.empty() ? date : std::string(date) + " " + text;
}

std::uint64_t bytes_digest(std::string_view bytes) { return fnv(14695981039346656037ULL, bytes); }

// Hashes the date, the timed flag and the time as text, then the lines. Any change to this format
// changes the digest of every note, so digests kept from before would no longer match.
std::uint64_t fields_digest(const NoteFields& fields) {
  char head[48];
  std::snprintf(head, sizeof head, "%d-%d-%d %d %d:%d", fields.year, fields.month, fields.day,
                fields.timed ? 1 : 0, fields.hour, fields.minute);
  std::uint64_t hash = bytes_digest(head);
  // The line break ahead of each line keeps the borders in the hash: "ab" followed by "" differs
  // from "a" followed by "b".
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
  // A note without a day, or with an impossible one such as 31 April, is put on the first of its
  // month.
  fields.day = note.day != 0 && given.ok() ? note.day : 1;
  fields.timed = note_clock_time(note.record, fields.hour, fields.minute);
  // Untimed notes share one hour and minute, so they do not differ in a comparison or a digest by
  // leftover values.
  if (!fields.timed) fields.hour = fields.minute = 0;
  fields.lines = note_lines_utf8(note.record);
  return fields;
}

// Each early return leaves usable unset and says why in problem. Losses that do not prevent the
// import are collected in cut instead.
EventReading read_event_file(std::string_view text) {
  EventReading reading;
  const IcalDocument document = read_ical(text);
  int events = 0;
  const IcalComponent* event = main_event(document, events);
  if (event == nullptr) {
    reading.problem = "holds no event";
    return reading;
  }
  // Taken before the checks that follow, so a file refused for its start or for a missing end
  // still reports its UID.
  if (const IcalProperty* uid = event->property("UID")) reading.uid = uid->value();
  if (!event->closed) {
    reading.problem = "ends inside its event";
    return reading;
  }
  const IcalProperty* dtstart = event->property("DTSTART");
  if (dtstart == nullptr) {
    reading.problem = "has no start";
    return reading;
  }
  LocalStart start;
  std::string problem;
  const StartResult result = ical_local_start(*dtstart, start, problem);
  if (result == StartResult::bad) {
    reading.problem = "has a start that cannot be read (" + problem + ")";
    return reading;
  }
  if (start.year < NOTE_FIRST_YEAR || start.year > NOTE_LAST_YEAR) {
    reading.problem = "starts in " + std::to_string(start.year) + ", outside the calendar's " +
                      std::to_string(NOTE_FIRST_YEAR) + "-" + std::to_string(NOTE_LAST_YEAR);
    return reading;
  }
  NoteRecord& record = reading.record;
  set_note_date(record, start.year, start.month, start.day);
  // An hour of -1 marks an all-day event, which becomes a note without a time.
  set_note_time(record, start.all_day ? -1 : start.hour, start.all_day ? 0 : start.minute);
  LayoutLoss loss;
  lay_out_event_text(*event, record, loss);
  ListedNote listed;
  listed.year = start.year;
  listed.month = start.month;
  listed.day = start.day;
  listed.record = record;
  reading.fields = fields_of_note(listed);
  if (loss.cut) reading.cut.push_back("text beyond four lines of 40");
  if (loss.stand_ins > 0)
    reading.cut.push_back(std::to_string(loss.stand_ins) +
                          " character(s) code page 437 cannot hold, shown as '?'");
  if (event->property("RRULE") != nullptr || event->property("RDATE") != nullptr)
    reading.cut.push_back("a recurrence (the note is on its first day)");
  // An unknown zone is not a failure: the start is used as read, and the problem text is passed on
  // as a loss.
  if (result == StartResult::unknown_zone) reading.cut.push_back(problem);
  if (events > 1) reading.cut.push_back("more events than the first");
  reading.usable = true;
  return reading;
}

std::string event_file_for_note(const ListedNote& note, std::time_t now) {
  std::ostringstream out;
  IcsNoteSink sink(out, now);
  sink.start();
  sink.note(note);
  sink.finish();
  return out.str();
}

std::string rewrite_event_file(std::string_view text, const ListedNote& note, std::time_t now) {
  const IcalDocument document = read_ical(text);
  int events = 0;
  const IcalComponent* event = main_event(document, events);
  if (event == nullptr) return event_file_for_note(note, now);
  const EventReading before = read_event_file(text);
  // The values follow the order of Rewrite's members. When the old event was not usable, readable
  // is false and its start, summary and description are written anew from the note.
  Rewrite change{event, before.fields, before.usable, fields_of_note(note),
                 note_content_hash(note.record), stamp_of(now), true};
  if (const IcalProperty* start = event->property("DTSTART")) {
    LocalStart at;
    std::string problem;
    // Stays true when there is no DTSTART at all; a start that cannot be read counts as a change
    // of kind.
    change.start_kind_same = ical_local_start(*start, at, problem) != StartResult::bad &&
                             at.all_day == !change.wanted.timed;
  }
  std::string out;
  for (const IcalComponent& component : document.components) write_component(out, component, &change);
  return out;
}

// Gives every VEVENT directly below a top component the same UID, so overriding occurrences stay
// tied to their main event. One that has no UID line gets none.
std::string event_file_with_uid(std::string_view text, std::string_view uid) {
  IcalDocument document = read_ical(text);
  for (IcalComponent& top : document.components)
    for (IcalComponent& child : top.components)
      if (child.name == "VEVENT")
        for (IcalProperty& property : child.properties)
          if (property.name == "UID") {
            property.raw = "UID:" + std::string(uid);
            // The value begins after the four characters of "UID:"; parameters of the old line are
            // gone, so its former position no longer holds.
            property.value_at = 4;
          }
  std::string out;
  for (const IcalComponent& component : document.components)
    write_component(out, component, nullptr);
  return out;
}

// Builds the UID from the note's place alone, not its text: 1995, 3, 9 and 4 give 1995-03-s09-n4
// plus the suffix. Editing the note keeps its UID, while a different position gives another.
std::string own_note_uid(int year, int month, int slot, std::int64_t position) {
  char uid[64];
  std::snprintf(uid, sizeof uid, "%04d-%02d-s%02d-n%lld%s", year, month, slot,
                static_cast<long long>(position), ICS_UID_SUFFIX);
  return uid;
}
