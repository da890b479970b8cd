#pragma once
// One note and one calendar event file as the same thing: the note's date and
// time are the event's start, line 1 its summary, lines 2-4 its description.
// An event is read as import reads it (laid out on the four lines at word
// boundaries, in code page 437); a note becomes the export's event, or is
// written into an existing event's file so that everything the note does not
// hold stays as it was.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "notes/note_format.hpp"
#include "notes_tool/note_listing.hpp"

// What a note holds, as text: the two sides are compared in this form.
struct NoteFields {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  bool timed = false;
  int hour = 0;
  int minute = 0;
  std::array<std::string, NOTE_LINES> lines;  // UTF-8, no trailing blanks
  bool operator==(const NoteFields&) const = default;
};

// A short label for messages: "1992-03-15 Dentist".
std::string fields_label(const NoteFields& fields);

// One 64-bit digest of some bytes (FNV-1a), and of the fields, for the sync state.
std::uint64_t bytes_digest(std::string_view bytes);
std::uint64_t fields_digest(const NoteFields& fields);

// The fields of a stored note. A note without a day, or on a day the Gregorian
// calendar lacks, stands on the 1st of its month, as in an export.
NoteFields fields_of_note(const ListedNote& note);

// What could be read from one event file.
struct EventReading {
  bool usable = false;  // holds an event a note can stand for
  std::string problem;  // why not, when not usable
  std::string uid;
  NoteRecord record;    // the note it makes (no link)
  NoteFields fields;    // the same as text
  // What the note cannot show of the event ("text beyond four lines", "a
  // recurrence"); the file keeps it.
  std::vector<std::string> cut;
};
EventReading read_event_file(std::string_view text);

// The UID export gives the note at position in the year's note file that the
// day's slot of year and month points into.
std::string own_note_uid(int year, int month, int slot, std::int64_t position);

// The export's event for a note, alone in a calendar, stamped now.
std::string event_file_for_note(const ListedNote& note, std::time_t now);

// The file text rewritten for a changed note: the start, the summary and the
// description take the note's values where they differ from what the file
// reads as, the stamp is renewed, and every other property and component stays.
// An end that no longer follows the start, or of the other kind (a date against
// a time), is dropped.
std::string rewrite_event_file(std::string_view text, const ListedNote& note, std::time_t now);

// The same file under another UID, for the copy a conflict makes.
std::string event_file_with_uid(std::string_view text, std::string_view uid);
