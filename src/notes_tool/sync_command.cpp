#include "notes_tool/sync_command.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "notes/note_writes.hpp"
#include "notes_tool/event_note.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/message_text.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/notes_tool.hpp"
#include "notes_tool/sync_plan.hpp"
#include "notes_tool/vdir.hpp"
#include "notes_tool/write_session.hpp"

namespace {

// The folder's real path, which keys its part of the state. A folder not made
// yet gets the path it will have: its parent's real path and its own name.
int real_path_of(const std::string& path, bool exists, std::string& real) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) != nullptr) {
    real = buffer;
    return 0;
  }
  if (exists || errno != ENOENT) return errno;
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  const std::string name = slash == std::string::npos ? parent : parent.substr(slash + 1);
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (name.empty() || name == "." || name == "..") return ENOENT;
  if (::realpath(parent.c_str(), buffer) == nullptr) return errno;
  real = buffer;
  if (real.back() != '/') real += '/';
  real += name;
  return 0;
}

struct FileSeen {
  std::string bytes;
  VdirMark mark;
  EventReading reading;
  bool read = false;
  bool link = false;
};

class Sync {
 public:
  Sync(int dir_fd, const ToolOptions& options, std::ostream& out, std::ostream& err,
       std::time_t now, FileLayer* files)
      : dir_fd_(dir_fd),
        options_(options),
        session_(dir_fd, options, err, files),
        out_(out),
        err_(err),
        now_(now) {}

  int run();

 private:
  // Every message of a run goes through here; the file names and event text it
  // quotes from the folder reach the terminal in a safe form.
  bool fail(const std::string& message) {
    err_ << TOOL_NAME << ": sync: " << message_text(message) << '\n';
    trouble_ = true;
    return false;
  }
  bool store_failed(const StoreStatus& status) {
    return fail(store_failure_text(status, options_.dir));
  }
  bool read_files(const std::vector<SyncPair>& base);
  bool settle_stopped_append(std::int64_t appending);
  bool ensure_read(const std::string& name);
  bool carry_out(const SyncAction& action, const std::vector<SyncPair>& base);
  bool add_note(const EventReading& reading, std::int32_t& offset);
  bool write_file(const std::string& name, const std::string& bytes, SyncPair& pair);
  void tell_cut(const std::string& name, const EventReading& reading);

  int dir_fd_;
  const ToolOptions& options_;
  WriteSession session_;
  Vdir vdir_;
  std::ostream& out_;
  std::ostream& err_;
  std::time_t now_;
  ReachableNotes notes_;
  std::unordered_map<std::string, FileSeen> files_;
  std::vector<VdirEntry> entries_;
  std::vector<SyncPair> pairs_;     // the new state, built as the actions are done
  std::set<std::string> handled_;   // files whose action was done
  bool trouble_ = false;
  int to_files_ = 0, to_notes_ = 0, removed_files_ = 0, emptied_notes_ = 0, conflicts_ = 0;
};

bool Sync::read_files(const std::vector<SyncPair>& base) {
  if (int err = vdir_.list(entries_); err != 0)
    return fail("cannot list " + options_.sync_dir + ": " + std::strerror(err));
  std::unordered_map<std::string, const SyncPair*> known;
  for (const SyncPair& pair : base) known[pair.file] = &pair;
  for (const VdirEntry& entry : entries_) {
    FileSeen& seen = files_[entry.name];
    seen.mark = entry.mark;
    seen.link = entry.link;
    const auto found = known.find(entry.name);
    // Untouched since the last sync: its text is what that sync left.
    if (found != known.end() && found->second->mark == entry.mark) continue;
    if (!ensure_read(entry.name)) return false;
  }
  return true;
}

// A sync stopped after writing a note and before anything pointed to it left
// that note as the last of the file, reached from nowhere; it goes, so that the
// files are whole again. Only a note that sync itself added can be taken.
bool Sync::settle_stopped_append(std::int64_t appending) {
  NoteStore& store = session_.store();
  const std::int64_t whole =
      store.notes_bytes / static_cast<std::int64_t>(NOTE_RECORD_SIZE) * NOTE_RECORD_SIZE;
  const std::int64_t last = whole - static_cast<std::int64_t>(NOTE_RECORD_SIZE);
  if (last < appending || notes_.at(static_cast<std::int32_t>(last)) != nullptr) return true;
  NoteRecord orphan;
  const StoreStatus status = cut_unlinked_last_note(store, static_cast<std::int32_t>(last), orphan);
  return status.ok() || store_failed(status);
}

bool Sync::ensure_read(const std::string& name) {
  FileSeen& seen = files_[name];
  if (seen.read) return true;
  const int err = seen.link ? ELOOP : vdir_.read(name, seen.bytes, seen.mark);
  seen.read = true;
  if (err == ELOOP) {
    // The folder's events are its regular files; a link's target is some other
    // file that a rewrite here would have to replace or leave behind.
    seen.bytes.clear();
    seen.reading.problem = "is a symbolic link, not an event file";
    return true;
  }
  if (err == EFBIG) {
    seen.reading.problem = "is larger than " + std::to_string(VDIR_FILE_LIMIT >> 20) + " MiB";
    return true;
  }
  if (err != 0) return fail("cannot read " + name + ": " + std::strerror(err));
  seen.reading = read_event_file(seen.bytes);
  return true;
}

bool Sync::add_note(const EventReading& reading, std::int32_t& offset) {
  const NoteFields& fields = reading.fields;
  YearSlots slots;
  year_slots_of(fields.year, slots);
  const StoreStatus status =
      append_day_note(session_.store(), static_cast<std::int16_t>(fields.year), fields.month - 1,
                      slots.day_slot[fields.day], reading.record, offset);
  if (!status.ok()) return store_failed(status);
  ++to_notes_;
  return true;
}

bool Sync::write_file(const std::string& name, const std::string& bytes, SyncPair& pair) {
  VdirMark mark;
  if (int err = vdir_.replace(name, bytes, mark); err != 0)
    return fail("cannot write " + name + ": " + std::strerror(err));
  pair.file = name;
  pair.mark = mark;
  pair.file_digest = bytes_digest(bytes);
  pair.uid = read_event_file(bytes).uid;
  ++to_files_;
  return true;
}

void Sync::tell_cut(const std::string& name, const EventReading& reading) {
  if (reading.cut.empty()) return;
  std::string what;
  for (const std::string& part : reading.cut) what += (what.empty() ? "" : ", ") + part;
  fail(name + " (" + fields_label(reading.fields) + "): the note holds only part of it (" + what +
       "); the file keeps it whole");
}

bool Sync::carry_out(const SyncAction& action, const std::vector<SyncPair>& base) {
  FileSeen* file = nullptr;
  if (const auto found = files_.find(action.file); found != files_.end()) file = &found->second;
  const ListedNote* note = action.note >= 0 ? notes_.at(action.note) : nullptr;
  SyncPair pair;
  if (action.base >= 0) pair = base[static_cast<std::size_t>(action.base)];
  if (file != nullptr) {
    pair.file = action.file;
    pair.mark = file->mark;
    if (file->read) {
      pair.file_digest = bytes_digest(file->bytes);
      if (!file->reading.uid.empty()) pair.uid = file->reading.uid;
    }
  }
  switch (action.step) {
    case SyncStep::keep:
      break;
    case SyncStep::pair:
      pair.note = action.note;
      pair.note_digest = fields_digest(fields_of_note(*note));
      break;
    case SyncStep::new_file:
      if (!write_file(action.file, event_file_for_note(*note, now_), pair)) return false;
      pair.note = action.note;
      pair.note_digest = fields_digest(fields_of_note(*note));
      break;
    case SyncStep::update_file:
      if (!ensure_read(action.file)) return false;
      if (!file->reading.usable) {
        // Written over, the file would lose what it holds instead of an event.
        fail(action.file + " " + file->reading.problem + ", so the change of " +
             fields_label(fields_of_note(*note)) + " is not written there");
        pair.file_digest = bytes_digest(file->bytes);
      } else if (!write_file(action.file, rewrite_event_file(file->bytes, *note, now_), pair)) {
        return false;
      }
      pair.note_digest = fields_digest(fields_of_note(*note));
      break;
    case SyncStep::remove_file:
      if (int err = vdir_.remove(action.file); err != 0)
        return fail("cannot remove " + action.file + ": " + std::strerror(err));
      ++removed_files_;
      return true;
    case SyncStep::new_note:
      tell_cut(action.file, file->reading);
      if (!add_note(file->reading, pair.note)) return false;
      pair.note_digest = fields_digest(file->reading.fields);
      break;
    case SyncStep::update_note: {
      const EventReading& reading = file->reading;
      tell_cut(action.file, reading);
      const NoteFields old = fields_of_note(*note);
      if (old.year == reading.fields.year && old.month == reading.fields.month &&
          old.day == reading.fields.day) {
        const StoreStatus status =
            rewrite_note_in_place(session_.store(), action.note, reading.record);
        if (!status.ok()) return store_failed(status);
        ++to_notes_;
      } else {
        // A note cannot move to another day: the old one is emptied first, so
        // that a stop in between leaves the file's version to come back, never two.
        const StoreStatus status = empty_note_in_place(session_.store(), action.note);
        if (!status.ok()) return store_failed(status);
        if (!add_note(reading, pair.note)) return false;
      }
      pair.note_digest = fields_digest(reading.fields);
      break;
    }
    case SyncStep::empty_note: {
      const StoreStatus status = empty_note_in_place(session_.store(), action.note);
      if (!status.ok()) return store_failed(status);
      ++emptied_notes_;
      return true;
    }
    case SyncStep::conflict: {
      if (!ensure_read(action.file)) return false;
      const EventReading theirs = file->reading;
      const std::string their_bytes = file->bytes;
      // Their version becomes a note of its own with a file of its own first;
      // only then does the file take this side's text.
      std::int32_t other = action.other_note;
      if (other < 0 && !add_note(theirs, other)) return false;
      SyncPair copy;
      const std::string tag = action.copy.substr(action.copy.size() - 13, 9);  // "-1a2b3c4d"
      const std::string copy_uid =
          theirs.uid.empty() ? action.copy.substr(0, action.copy.size() - 4) : theirs.uid + tag;
      if (!write_file(action.copy, event_file_with_uid(their_bytes, copy_uid), copy)) return false;
      copy.note = other;
      copy.note_digest = fields_digest(theirs.fields);
      if (!write_file(action.file, rewrite_event_file(their_bytes, *note, now_), pair))
        return false;
      const NoteFields ours = fields_of_note(*note);
      pair.note_digest = fields_digest(ours);
      pairs_.push_back(copy);
      handled_.insert(action.copy);
      ++conflicts_;
      fail("conflict: " + fields_label(ours) + " was changed here and in " + action.file +
           "; both are kept: the other version is the note " + fields_label(theirs.fields) +
           " and the file " + action.copy);
      break;
    }
    case SyncStep::forget:
      return true;
    case SyncStep::set_aside:
      if (!ensure_read(action.file)) return false;
      pair.note = action.note;
      if (action.base < 0 || base[static_cast<std::size_t>(action.base)].file_digest !=
                                 bytes_digest(file->bytes))
        fail(action.file + " " + file->reading.problem + "; left as it is");
      break;
  }
  pairs_.push_back(pair);
  return true;
}

int Sync::run() {
  if (int err = vdir_.open(options_.sync_dir); err != 0) {
    fail("cannot open " + options_.sync_dir + ": " + std::strerror(err));
    return TOOL_EXIT_FAILURE;
  }
  std::string real;
  if (int err = real_path_of(options_.sync_dir, vdir_.exists(), real); err != 0) {
    fail("cannot find " + options_.sync_dir + ": " + std::strerror(err));
    return TOOL_EXIT_FAILURE;
  }
  if (!session_.open() || !session_.read_notes(notes_)) return TOOL_EXIT_FAILURE;
  // A note that cannot be reached would look removed, and its file would go.
  if (notes_.damaged) {
    fail("the note files are damaged (see 'perpcal-notes check'); nothing was changed");
    return TOOL_EXIT_FAILURE;
  }
  NoteState state;
  StateFileRun state_file(dir_fd_);
  std::string problem;
  if (int err = state_file.read(state, problem); err != 0) {
    fail("cannot use " + options_.dir + "/" + STATE_FILE_NAME + ": " +
         (err < 0 ? problem : std::strerror(err)) + "; nothing was changed");
    return TOOL_EXIT_FAILURE;
  }
  SyncSection& section = sync_section_of(state.sync, real);
  std::vector<SyncPair>& base = section.pairs;
  if (section.appending >= 0 && !settle_stopped_append(section.appending)) return TOOL_EXIT_FAILURE;
  if (!read_files(base)) return TOOL_EXIT_FAILURE;

  std::vector<SyncNote> notes;
  for (const auto& [offset, note] : notes_.by_offset)
    if (!note_is_empty(note.record))
      notes.push_back({offset, fields_digest(fields_of_note(note)), own_note_uid(note.year, note.month, note.slot, note.position)});
  std::vector<SyncFile> files;
  files.reserve(entries_.size());
  for (const VdirEntry& entry : entries_) {
    const FileSeen& seen = files_[entry.name];
    SyncFile file{entry.name, seen.read, seen.reading.usable, 0, 0};
    if (seen.read) file.bytes_digest = bytes_digest(seen.bytes);
    if (file.usable) file.fields_digest = fields_digest(seen.reading.fields);
    files.push_back(file);
  }
  const SyncPlan plan = plan_sync(base, notes, files, options_.force);
  if (plan.stopped) {
    fail(options_.sync_dir + " has lost " + std::to_string(plan.lost) + " of the " +
         std::to_string(plan.left) +
         " files the last sync left there (a folder wiped or not mounted?); nothing was "
         "changed. Run again with --force to empty their notes.");
    return TOOL_EXIT_FAILURE;
  }
  // Where notes are about to be added is on disk before the first is.
  section.appending = -1;
  for (const SyncAction& action : plan.actions)
    if (action.step == SyncStep::new_note || action.step == SyncStep::update_note ||
        (action.step == SyncStep::conflict && action.other_note < 0))
      section.appending = session_.store().notes_bytes;
  if (section.appending >= 0) {
    if (int err = state_file.write(state); err != 0) {
      fail("cannot write " + options_.dir + "/" + STATE_FILE_NAME + ": " + std::strerror(err) +
           "; nothing was changed");
      return TOOL_EXIT_FAILURE;
    }
  }
  bool whole = true;
  for (const SyncAction& action : plan.actions) {
    if (!carry_out(action, base)) {
      whole = false;
      break;
    }
    handled_.insert(action.file);
  }
  // What was done is remembered after a failure too; the pairs not reached stay
  // as the last sync left them.
  if (!whole)
    for (const SyncPair& pair : base)
      if (handled_.count(pair.file) == 0) pairs_.push_back(pair);
  // Notes that went into a file no name reaches are not remembered as synced:
  // the next run finds the state as a run stopped here would leave it.
  if (!session_.still_named("sync")) return TOOL_EXIT_FAILURE;
  // A round that changed nothing leaves the state file as it was.
  const bool same = pairs_ == base && section.appending < 0;
  base = pairs_;
  section.appending = -1;
  if (int err = same ? 0 : state_file.write(state); err != 0)
    fail("cannot write " + options_.dir + "/" + STATE_FILE_NAME + ": " + std::strerror(err));
  // A first sync that kept nothing in step (its note writes refused) takes
  // its state file away again.
  state_file.finish(state);
  out_ << "synced " << options_.sync_dir << ": " << to_files_ << " file"
       << (to_files_ == 1 ? "" : "s") << " and " << to_notes_ << " note"
       << (to_notes_ == 1 ? "" : "s") << " written";
  if (removed_files_ > 0)
    out_ << ", " << removed_files_ << " file" << (removed_files_ == 1 ? "" : "s") << " removed";
  if (emptied_notes_ > 0)
    out_ << ", " << emptied_notes_ << " note" << (emptied_notes_ == 1 ? "" : "s") << " emptied";
  if (conflicts_ > 0) out_ << ", " << conflicts_ << " conflict" << (conflicts_ == 1 ? "" : "s");
  out_ << '\n';
  return trouble_ ? TOOL_EXIT_FAILURE : TOOL_EXIT_OK;
}

}  // namespace

int run_sync(int dir_fd, const ToolOptions& options, std::ostream& out, std::ostream& err,
             std::time_t now, FileLayer* files) {
  Sync sync(dir_fd, options, out, err, now, files);
  return sync.run();
}
