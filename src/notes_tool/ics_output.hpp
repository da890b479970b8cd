#pragma once
// Notes as an iCalendar stream: CRLF lines folded at 75 octets, text escaped,
// one VEVENT per note: line 1 its SUMMARY, lines 2-4 its DESCRIPTION, and the
// note's content hash in ICS_NOTE_HASH_PROPERTY, so that an import knows whether
// the note it names is still the one exported. A note with a valid time is a timed event (floating
// local time); any other is an all-day event. A note without a day, or on a day
// the Gregorian calendar lacks, goes on the 1st of its month as an all-day
// event, and its description says so first.

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

#include "notes_tool/note_listing.hpp"

// The UID of a note: its year, month, slot and place in the day's chain, which
// neither a later note nor emptying a note changes.
inline constexpr const char* ICS_UID_SUFFIX = "@perpcal-notes";
inline constexpr const char* ICS_NOTE_HASH_PROPERTY = "X-PERPCAL-NOTE";

class IcsNoteSink : public NoteSink {
 public:
  // now is the export's time, for every DTSTAMP.
  IcsNoteSink(std::ostream& out, std::time_t now);
  // Writes the calendar's opening lines; call once before the first note.
  void start();
  void note(const ListedNote& note) override;
  // Closes the calendar; call once after the last note.
  void finish();

 private:
  std::ostream& out_;
  std::string stamp_;
  std::string event_, line_;  // kept to spare allocations per note
};

// Writes one content line, folded so that no line passes 75 octets and no
// UTF-8 sequence is split, ending in CRLF.
void write_content_line(std::ostream& out, std::string_view line);
// The same appended to out.
void append_content_line(std::string& out, std::string_view line);
// Escapes backslash, semicolon, comma and newline for a TEXT value.
std::string ics_text(std::string_view text);
