#pragma once
// What the writing commands (add, import, delete) share: the note files opened
// for writing and locked for the whole command, every note reachable from the
// index read into memory (empty ones too), and store failures as one line for
// standard error.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "notes/file_layer.hpp"
#include "notes/note_store.hpp"
#include "notes/note_writes.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/tool_options.hpp"

// Every note the calendar can reach, by offset and by its place.
struct ReachableNotes {
  std::map<std::int32_t, ListedNote> by_offset;
  // (year, month 1-12, slot, position in the day's chain) -> offset
  std::map<std::tuple<int, int, int, std::int64_t>, std::int32_t> by_place;
  bool damaged = false;  // some chain or record could not be followed
  const ListedNote* at(std::int32_t offset) const;
};

class WriteSession {
 public:
  // files, when given, stands in for the real files (tests put faults there).
  WriteSession(int dir_fd, const ToolOptions& options, std::ostream& err,
               FileLayer* files = nullptr);
  // A note file this session made and put nothing in is taken away again, so
  // that a command refused or with nothing to store leaves no trace.
  ~WriteSession();
  WriteSession(const WriteSession&) = delete;
  WriteSession& operator=(const WriteSession&) = delete;
  // Opens and locks the files; false after a message on err.
  bool open();
  // Reads every reachable note through a second, read-only view of the files;
  // damage is warned about on err. False after a message when reading failed.
  bool read_notes(ReachableNotes& notes);
  // After the last write, before success is told: whether "index.n$t" and
  // "notes.d$t" in the folder still name the files written. One removed or
  // renamed meanwhile took what was written with it, out of reach of any later
  // run. False after a message on err (context as for report).
  bool still_named(const std::string& context = "");
  NoteStore& store() { return store_; }
  int dir_fd() const { return dir_fd_; }
  // "perpcal-notes: " and the failure, one line on err.
  void report(const StoreStatus& status, const std::string& context = "");

 private:
  int dir_fd_;
  const ToolOptions& options_;
  std::ostream& err_;
  PosixFileLayer layer_;
  NoteStore store_;
  MadeNoteFiles made_;
};

// Says on err that reading the note files failed, naming the file inside the
// notes folder; returns the failure exit status.
int scan_failure(std::ostream& err, const ToolOptions& options, const StoreStatus& status);

// A store failure as a line's text, naming the file inside dir.
std::string store_failure_text(const StoreStatus& status, const std::string& dir);

// The notes of one day that list shows (empty ones left out), in its order.
std::vector<const ListedNote*> day_notes(const ReachableNotes& notes, int year, int month, int day);
