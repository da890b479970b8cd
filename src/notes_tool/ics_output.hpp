#pragma once
// Notes as an iCalendar stream: CRLF lines folded at 75 octets, text escaped,
// one VEVENT per note: line 1 its SUMMARY, lines 2-4 its DESCRIPTION, and the
// note's content hash in ICS_NOTE_HASH_PROPERTY, so that an import knows whether
// the note it names is still the one exported. A note with a valid time is a timed event (floating
// local time); any other is an all-day event. A note without a day, or on a day
// the Gregorian calendar lacks, goes on the 1st of its month as an all-day
// event, and its description says so first.

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "notes_tool/fd_output.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/note_listing.hpp"

// The UID of a note: its year, month, slot and place in the day's chain, which
// neither a later note nor emptying a note changes.
inline constexpr const char* ICS_UID_SUFFIX = "@perpcal-notes";
inline constexpr const char* ICS_NOTE_HASH_PROPERTY = "X-PERPCAL-NOTE";

class alignas(64) IcsNoteSink : public NoteSink {
 public:
  // now is the export's time, for every DTSTAMP.
  IcsNoteSink(std::ostream& out, std::time_t now);
  // Writes the calendar's opening lines; call once before the first note.
  void start();
  void note(const ListedNote& note) override;
  // Writes the notes still held and closes the calendar; call once after the
  // last note. All is then in out.
  void finish();
  std::unique_ptr<NoteSink> part_sink(OutputBlock& part) const override;
  bool writes_wide() const override { return true; }
  void end_part() override { write_batch(); }
  bool put_part(std::string_view bytes) override;
  void flush() override;

 private:
  // A part's form: its events alone, for the listing's own sink to put out
  // between the calendar's opening and closing lines.
  IcsNoteSink(OutputBlock& part, const std::string& stamp);

  // The notes are written several at a time, as their content hashes are
  // faster to take side by side; finish writes the last ones.
  static constexpr std::size_t ICS_BATCH = NOTE_CONTENT_HASH_BATCH;
  // What the events of one day (and slot) share, worked out once for the day:
  // the notes of a day come one after another.
  struct IcsDay {
    int year = -1, month = 0, day = 0, slot = -1;
    bool real_day = false;
    char uid[48];  // "UID:1992-03-s17-n", the note's place follows
    std::size_t uid_len = 0;
    char date[16];  // of DTSTART, "19920315"
    std::size_t date_len = 0;
    char all_day[96];  // DTSTART and DTEND of an all-day event, each with its CRLF
    std::size_t all_day_len = 0;
  };
  void put_line(std::string_view line);
  void write_batch();
  void take_day(const ListedNote& note);
  void write_event(const ListedNote& note, std::uint64_t hash);
  char* put_comment(char* out, const ListedNote& note, bool timed) const;

  std::unique_ptr<OutputBlock> own_;
  OutputBlock& out_;
  std::string stamp_;  // the DTSTAMP line with its CRLF
  std::array<ListedNote, ICS_BATCH> batch_{};
  std::size_t batched_ = 0;
  IcsDay day_;
};

// Writes one content line, folded so that no line passes 75 octets and no
// UTF-8 sequence is split, ending in CRLF.
void write_content_line(std::ostream& out, std::string_view line);
// The same appended to out.
void append_content_line(std::string& out, std::string_view line);
// Escapes backslash, semicolon, comma and newline for a TEXT value.
std::string ics_text(std::string_view text);

// The same two written into a caller's buffer; each returns the end of what it
// wrote. A folded line takes at most content_line_room(its length) bytes: its
// parts are at least 71 bytes long, each one after the first costs a CRLF and a
// blank, and the last one a CRLF. An escaped text takes at most twice its length.
constexpr std::size_t content_line_room(std::size_t len) { return len + 2 + 3 * (len / 71 + 1); }
char* put_content_line(char* out, std::string_view line);
char* put_ics_text(char* out, std::string_view text);
