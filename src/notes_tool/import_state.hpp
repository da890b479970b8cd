#pragma once
// What perpcal-notes remembers between runs about events it brought in, kept
// beside the note files in "perpcal-notes.state": for each event (its UID and
// RECURRENCE-ID) the note it became and what both sides held when they last
// matched, so that a second import adds nothing and a later run can tell which
// side changed. The note formats have no room for any of it.
//
// The file is text, one entry per line after a header line, written whole to a
// new file, flushed, renamed over the old one and the directory flushed, so a
// crash leaves either the old state or the new one.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "notes/note_format.hpp"
#include "notes_tool/ical_reader.hpp"
#include "notes_tool/sync_state.hpp"

inline constexpr const char* STATE_FILE_NAME = "perpcal-notes.state";
inline constexpr const char* STATE_NEW_FILE_NAME = "perpcal-notes.state.new";
inline constexpr const char* STATE_HEADER = "perpcal-notes state 1";

struct StateEntry {
  // done: the note holds the event as recorded. adding, updating: a write was
  // about to be made when the state was saved; a later run checks the note
  // file to learn whether it was.
  enum class Status { done, adding, updating };
  std::string uid;
  std::string recurrence_id;  // empty when the event has none
  int year = 0;
  int month = 0;  // 1-12
  int slot = 0;   // the day's slot in the year's index record
  std::int32_t offset = 0;      // the note's offset in "notes.d$t"
  std::uint64_t note_hash = 0;  // of the note's bytes as written (see note_content_hash)
  std::uint64_t event_hash = 0; // of the event's text as read (see event_content_hash)
  Status status = Status::done;
  std::uint64_t old_note_hash = 0;  // updating: the note before the rewrite
};

struct NoteState {
  std::vector<StateEntry> entries;
  std::vector<SyncSection> sync;  // what sync remembers, one section per vdir
};

// Reads the state of the directory; a missing file is an empty state. Returns 0,
// an errno value, or -1 with problem naming the first damaged line. found, when
// given, learns whether the file was there.
int read_note_state(int dir_fd, NoteState& state, std::string& problem, bool* found = nullptr);

// Replaces the state file crash-safely; returns 0 or an errno value. On failure
// the old state file is as it was. written, when given, receives the status of
// the new file.
int write_note_state(int dir_fd, const NoteState& state, struct stat* written = nullptr);

// The state file as one run reads and writes it. Where there was none when the
// run read the state, the file it makes is taken away again at its end if it
// records nothing, so that a failed first run leaves the folder as it found it,
// as the note files a command made go again.
class StateFileRun {
 public:
  explicit StateFileRun(int dir_fd) : dir_fd_(dir_fd) {}
  // read_note_state, and whether the file was there.
  int read(NoteState& state, std::string& problem);
  // write_note_state, and the file written when this run made it.
  int write(const NoteState& state);
  // At the run's end: when state records nothing (no event, no vdir with a
  // pair or an append under way, the same as no file), the file this run made
  // goes, while its name still names it; a file put there since stays.
  void finish(const NoteState& state);

 private:
  int dir_fd_;
  bool found_ = true;
  bool made_ = false;
  struct stat written_{};
};

// The state as text, and back (for tests and the reader itself).
std::string format_note_state(const NoteState& state);
bool parse_note_state(const std::string& text, NoteState& state, std::string& problem);

// A key or text as one field of a state line (blanks, controls and '%' as %XX,
// '-' for the empty text), and back; false for a field that is not one.
std::string escape_state_field(const std::string& text);
bool unescape_state_field(std::string_view field, std::string& text);

// A 64-bit hash of what a note holds: time, date and lines, not its link.
std::uint64_t note_content_hash(const NoteRecord& note);
// The same for count notes at once, into hashes; faster than one by one, and
// fastest for a multiple of NOTE_CONTENT_HASH_BATCH notes.
inline constexpr std::size_t NOTE_CONTENT_HASH_BATCH = 16;
void note_content_hashes(const NoteRecord* const* notes, std::size_t count, std::uint64_t* hashes);
// A 64-bit hash of an event's properties as read, DTSTAMP left out (it changes
// with every export while the event stays the same).
std::uint64_t event_content_hash(const IcalComponent& event);
