/*
 * Opens the note files for writing, reads the present notes into memory, and puts store failures
 * into words. A session is opened first, which also records the files it had to make; the
 * destructor passes that record on for clean-up. read_notes() scans through a read-only layer of
 * its own and collects the notes in ReachableNotes, from which at() and day_notes() hand out
 * pointers rather than copies.
 */
#include "notes_tool/write_session.hpp"

#include <algorithm>
#include <cstring>

#include "notes/note_scan.hpp"
#include "notes/note_writes.hpp"
#include "notes_tool/notes_tool.hpp"
#include "notes_tool/read_only_files.hpp"

namespace {

// Keeps each note it is given under its offset, and files that offset under the note's year,
// month, slot and position, so that a note can be found either way.
class CollectingSink : public NoteSink {
 public:
  explicit CollectingSink(ReachableNotes& notes) : notes_(notes) {}
  void note(const ListedNote& note) override {
    notes_.by_offset.emplace(note.offset, note);
    notes_.by_place.emplace(std::make_tuple(note.year, note.month, note.slot, note.position),
                            note.offset);
  }
  // Empty notes are collected too, which is why day_notes has to leave them out itself.
  bool wants_empty_notes() const override { return true; }

 private:
  ReachableNotes& notes_;
};

}  // namespace

// The pointer leads into by_offset and is good only as long as that entry; null means no note was
// collected at offset.
const ListedNote* ReachableNotes::at(std::int32_t offset) const {
  const auto found = by_offset.find(offset);
  return found == by_offset.end() ? nullptr : &found->second;
}

// The store works on files when the caller passes one, otherwise on the session's own layer over
// dir_fd.
WriteSession::WriteSession(int dir_fd, const ToolOptions& options, std::ostream& err,
                           FileLayer* files)
    : dir_fd_(dir_fd),
      options_(options),
      err_(err),
      layer_(dir_fd),
      store_(files != nullptr ? *files : layer_) {}

// Runs after a failed open() as well, so files made before the failure are covered.
WriteSession::~WriteSession() { remove_empty_made_files(store_, made_); }

bool WriteSession::open() {
  const StoreStatus status = open_notes_for_writing(store_, NOTES_LOCK_WAIT_MS, &made_);
  if (status.ok()) return true;
  report(status);
  return false;
}

// Checks that the open files still go by their names in the directory; context is put in front of
// the message to say what was being done.
bool WriteSession::still_named(const std::string& context) {
  const StoreStatus status = check_files_named(store_);
  if (status.ok()) return true;
  report(status, context);
  return false;
}

// Damage alone is no failure: it is noted in notes.damaged and the result can still be true, so
// callers must look at both.
bool WriteSession::read_notes(ReachableNotes& notes) {
  // Built on dir_fd_ even when the session was given another file layer for its store.
  ReadOnlyFileLayer layer(dir_fd_);
  NoteScanFiles files(layer);
  StoreStatus status = files.open();
  if (status.ok()) {
    CollectingSink sink(notes);
    // A default filter has zero in every field and so lets all notes through.
    const ListingResult result = list_notes(files, NoteFilter{}, sink, err_);
    status = result.status;
    notes.damaged = result.damaged;
  }
  if (status.ok()) return true;
  scan_failure(err_, options_, status);
  return false;
}

// Returns the exit code so that a command can report and leave in one statement.
int scan_failure(std::ostream& err, const ToolOptions& options, const StoreStatus& status) {
  err << TOOL_NAME << ": cannot " << failed_action(status.failure) << ' ' << options.dir << '/'
      << status.file_name << ": " << std::strerror(status.error) << '\n';
  return TOOL_EXIT_FAILURE;
}

void WriteSession::report(const StoreStatus& status, const std::string& context) {
  err_ << TOOL_NAME << ": " << context << (context.empty() ? "" : ": ")
       << store_failure_text(status, options_.dir) << '\n';
}

std::string store_failure_text(const StoreStatus& status, const std::string& dir) {
  const std::string file = dir + "/" + (status.file_name ? status.file_name : "");
  // The system's reason is added only for a positive error; other failures carry their whole
  // meaning in the text.
  const std::string why = status.error > 0 ? std::string(": ") + std::strerror(status.error) : "";
  switch (status.failure) {
    case StoreFailure::open: return "cannot open " + file + why;
    case StoreFailure::create: return "cannot create " + file + why;
    case StoreFailure::read: return "cannot read " + file + why;
    case StoreFailure::write: return "cannot write " + file + why;
    case StoreFailure::seek: return "cannot take the length of " + file + why;
    case StoreFailure::flush: return "cannot flush " + file + " to the disk" + why;
    case StoreFailure::bad_offset:
    case StoreFailure::bad_link:
      return "the day's notes are damaged (a pointer names no whole note further on), so nothing "
             "is written there; 'perpcal-notes check' says more";
    case StoreFailure::in_use:
      // Whole seconds by integer division: 2500 ms would read as 2.
      return "notes are in use (the calendar has a note screen open; waited " +
             std::to_string(NOTES_LOCK_WAIT_MS / 1000) + " seconds)";
    case StoreFailure::too_large: return file + " has no room left for another note";
    case StoreFailure::removed:
      return file + ": file no longer in the directory (removed or renamed while this command "
                    "had it open)";
    case StoreFailure::none: break;
  }
  return "done";
}

// Matches the day exactly, so zero is no wildcard here as it is in NoteFilter. The pointers lead
// into notes, which must outlive the result and stay unchanged while it is used.
std::vector<const ListedNote*> day_notes(const ReachableNotes& notes, int year, int month, int day) {
  std::vector<const ListedNote*> found;
  for (const auto& [offset, note] : notes.by_offset)
    if (note.year == year && note.month == month && note.day == day && !note_is_empty(note.record))
      found.push_back(&note);
  // A day's chain runs forwards, so offsets give the chain's order; but a day
  // may have notes on two slots only when damaged, so order by place to be sure.
  std::sort(found.begin(), found.end(), [](const ListedNote* a, const ListedNote* b) {
    // Slot decides first, then position: slot 1, position 5 comes before slot 2, position 0.
    return std::tie(a->slot, a->position) < std::tie(b->slot, b->position);
  });
  return found;
}
