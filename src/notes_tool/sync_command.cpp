#include "notes_tool/sync_command.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "notes_tool/event_note.hpp"
#include "notes_tool/locked_notes.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/read_only_files.hpp"
#include "notes_tool/sync_plan.hpp"
#include "notes_tool/sync_state.hpp"
#include "notes_tool/vdir.hpp"

namespace {

// Every note that holds something, keyed by offset.
class CollectingSink : public NoteSink {
 public:
  void note(const ListedNote& note) override {
    if (!note_is_empty(note.record)) notes.emplace(note.offset, note);
  }
  std::map<std::int32_t, ListedNote> notes;
};

// The UID a note's new file gets: the one export gives the note.
std::string note_uid(const ListedNote& note) {
  char uid[64];
  std::snprintf(uid, sizeof uid, "%04d-%02d-s%02d-n%lld@perpcal-notes", note.year, note.month,
                note.slot, static_cast<long long>(note.position));
  return uid;
}

struct FileSeen {
  std::string bytes;
  VdirMark mark;
  EventReading reading;
  bool read = false;
};

class Sync {
 public:
  Sync(int notes_fd, std::ostream& out, std::ostream& err, std::time_t now)
      : notes_fd_(notes_fd), layer_(notes_fd), locked_(layer_), out_(out), err_(err), now_(now) {}

  int run(const std::string& vdir_path, bool force);

 private:
  bool fail(const std::string& message) {
    err_ << "perpcal-notes: sync: " << message << '\n';
    trouble_ = true;
    return false;
  }
  bool store_failed(const StoreStatus& status) {
    char message[STORE_MESSAGE_CHARS];
    store_message(status, message);
    return fail(std::string(message) + (status.error != 0 ? ": " + std::string(std::strerror(status.error)) : ""));
  }
  bool read_notes();
  bool read_files(const std::vector<SyncPair>& base);
  bool carry_out(const SyncAction& action, const std::vector<SyncPair>& base);
  bool ensure_read(const std::string& name);
  bool add_note(const NoteFields& fields, std::int32_t& offset);
  bool write_file(const std::string& name, const std::string& bytes, SyncPair& pair);
  void tell_cut(const std::string& name, const EventReading& reading);
  std::uint64_t stored_digest(const NoteFields& fields, bool day_less) const;

  int notes_fd_;
  PosixFileLayer layer_;
  LockedNotes locked_;
  Vdir vdir_;
  std::ostream& out_;
  std::ostream& err_;
  std::time_t now_;
  std::map<std::int32_t, ListedNote> notes_;
  std::unordered_map<std::string, FileSeen> files_;
  std::vector<VdirEntry> entries_;
  std::vector<SyncPair> pairs_;  // the new state, built as the actions are done
  std::unordered_map<std::string, bool> handled_;  // files whose action was done
  bool trouble_ = false;
  int to_files_ = 0, to_notes_ = 0, conflicts_ = 0;
};

bool Sync::read_notes() {
  ReadOnlyFileLayer reading(notes_fd_);
  NoteScanFiles files(reading);
  if (ScanStatus status = files.open(); !status.ok())
    return fail(std::string("cannot ") + status.action + " " + status.file_name + ": " +
                std::strerror(status.error));
  CollectingSink sink;
  const ListingResult result = list_notes(files, NoteFilter{}, sink, err_);
  if (!result.status.ok())
    return fail(std::string("cannot ") + result.status.action + " " + result.status.file_name +
                ": " + std::strerror(result.status.error));
  // A note that cannot be reached would look removed, and its file would go.
  if (result.damaged)
    return fail("the note files are damaged (see 'perpcal-notes check'); nothing was changed");
  notes_ = std::move(sink.notes);
  return true;
}

bool Sync::read_files(const std::vector<SyncPair>& base) {
  if (int err = vdir_.list(entries_); err != 0)
    return fail("cannot list the folder: " + std::string(std::strerror(err)));
  std::unordered_map<std::string, const SyncPair*> known;
  for (const SyncPair& pair : base) known[pair.file] = &pair;
  for (const VdirEntry& entry : entries_) {
    FileSeen& seen = files_[entry.name];
    seen.mark = entry.mark;
    const auto found = known.find(entry.name);
    // Untouched since the last sync: its text is what that sync left.
    if (found != known.end() && found->second->mark == entry.mark) continue;
    if (!ensure_read(entry.name)) return false;
  }
  return true;
}

bool Sync::ensure_read(const std::string& name) {
  FileSeen& seen = files_[name];
  if (seen.read) return true;
  const int err = vdir_.read(name, seen.bytes, seen.mark);
  seen.read = true;
  if (err == EFBIG) {
    seen.reading.problem = "is larger than " + std::to_string(VDIR_FILE_LIMIT >> 20) + " MiB";
    return true;
  }
  if (err != 0) return fail("cannot read " + name + ": " + std::strerror(err));
  seen.reading = read_event_file(seen.bytes);
  return true;
}

std::uint64_t Sync::stored_digest(const NoteFields& fields, bool day_less) const {
  // The digest of the note as it will read back, so that the next run sees it
  // unchanged whatever the record's bytes made of the fields.
  ListedNote listed;
  listed.year = fields.year;
  listed.month = fields.month;
  listed.day = day_less ? 0 : fields.day;
  listed.record = record_of_fields(fields, day_less);
  return fields_digest(fields_of_note(listed));
}

bool Sync::add_note(const NoteFields& fields, std::int32_t& offset) {
  YearSlots slots;
  year_slots_of(fields.year, slots);
  const int slot = slots.day_slot[fields.day];
  if (slot < 0 || fields.day > slots.month_length[fields.month - 1])
    return fail(fields_label(fields) + ": the calendar has no such day");
  const StoreStatus status = locked_.append(static_cast<std::int16_t>(fields.year),
                                            fields.month - 1, slot,
                                            record_of_fields(fields, false), offset);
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
  if (!action.file.empty() && files_.count(action.file) != 0) file = &files_[action.file];
  const ListedNote* note = nullptr;
  if (action.note >= 0 && notes_.count(action.note) != 0) note = &notes_.at(action.note);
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
    case SyncStep::new_file: {
      const NoteFields fields = fields_of_note(*note);
      const std::string uid = action.file.substr(0, action.file.size() - 4);
      if (!write_file(action.file, event_file_for_note(fields, uid, now_), pair)) return false;
      pair.note = action.note;
      pair.note_digest = fields_digest(fields);
      break;
    }
    case SyncStep::update_file: {
      if (!ensure_read(action.file)) return false;
      const NoteFields fields = fields_of_note(*note);
      if (!write_file(action.file, rewrite_event_file(file->bytes, fields, now_), pair))
        return false;
      pair.note_digest = fields_digest(fields);
      break;
    }
    case SyncStep::remove_file:
      if (int err = vdir_.remove(action.file); err != 0)
        return fail("cannot remove " + action.file + ": " + std::strerror(err));
      ++to_files_;
      return true;
    case SyncStep::new_note: {
      tell_cut(action.file, file->reading);
      if (!add_note(file->reading.fields, pair.note)) return false;
      pair.note_digest = stored_digest(file->reading.fields, false);
      break;
    }
    case SyncStep::update_note: {
      const NoteFields& fields = file->reading.fields;
      tell_cut(action.file, file->reading);
      const NoteFields old = fields_of_note(*note);
      if (old.year == fields.year && old.month == fields.month && old.day == fields.day) {
        const bool day_less = note->day == 0;
        const StoreStatus status = locked_.rewrite(action.note, record_of_fields(fields, day_less));
        if (!status.ok()) return store_failed(status);
        ++to_notes_;
        pair.note_digest = stored_digest(fields, day_less);
      } else {
        // A note cannot move: the old day's note is emptied first, so that a
        // stop in between leaves the file's version to come back, never two.
        const StoreStatus status = locked_.empty(action.note);
        if (!status.ok()) return store_failed(status);
        if (!add_note(fields, pair.note)) return false;
        pair.note_digest = stored_digest(fields, false);
      }
      break;
    }
    case SyncStep::empty_note: {
      const StoreStatus status = locked_.empty(action.note);
      if (!status.ok()) return store_failed(status);
      ++to_notes_;
      return true;
    }
    case SyncStep::conflict: {
      if (!ensure_read(action.file)) return false;
      const EventReading theirs = file->reading;
      const std::string their_bytes = file->bytes;
      // Their version becomes a note of its own with a file of its own, first;
      // only then does the file take this side's text.
      std::int32_t other = action.other_note;
      if (other < 0 && !add_note(theirs.fields, other)) return false;
      SyncPair copy;
      const std::string tag = action.copy.substr(action.copy.size() - 13, 9);  // "-1a2b3c4d"
      const std::string copy_uid =
          theirs.uid.empty() ? action.copy.substr(0, action.copy.size() - 4) : theirs.uid + tag;
      if (!write_file(action.copy, event_file_with_uid(their_bytes, copy_uid), copy)) return false;
      copy.note = other;
      copy.note_digest = stored_digest(theirs.fields, false);
      const NoteFields fields = fields_of_note(*note);
      if (!write_file(action.file, rewrite_event_file(their_bytes, fields, now_), pair))
        return false;
      pair.note_digest = fields_digest(fields);
      pairs_.push_back(copy);
      ++conflicts_;
      fail("conflict: " + fields_label(fields) + " changed here and in " + action.file +
           ": both kept; the other version is the note " + fields_label(theirs.fields) +
           " and the file " + action.copy);
      break;
    }
    case SyncStep::forget:
      return true;
    case SyncStep::set_aside: {
      if (!ensure_read(action.file)) return false;
      if (action.base < 0 || base[static_cast<std::size_t>(action.base)].file_digest !=
                                 bytes_digest(file->bytes))
        fail(action.file + " " + file->reading.problem + "; left as it is");
      break;
    }
  }
  pairs_.push_back(pair);
  return true;
}

int Sync::run(const std::string& vdir_path, bool force) {
  if (int err = vdir_.open(vdir_path); err != 0) {
    fail("cannot open " + vdir_path + ": " + std::strerror(err));
    return 1;
  }
  char real[PATH_MAX];
  if (::realpath(vdir_path.c_str(), real) == nullptr) {
    fail("cannot resolve " + vdir_path + ": " + std::strerror(errno));
    return 1;
  }
  if (StoreStatus status = locked_.open(NOTES_LOCK_WAIT_MS); !status.ok()) {
    if (status.failure == StoreFailure::in_use) fail("notes are in use");
    else store_failed(status);
    return 1;
  }
  SyncStateFile state;
  std::string problem;
  if (int err = load_sync_state(notes_fd_, state, problem); err != 0) {
    fail(problem.empty() ? std::string("cannot read ") + SYNC_STATE_FILE_NAME + ": " +
                               std::strerror(err)
                         : problem + "; nothing was changed");
    return 1;
  }
  std::vector<SyncPair>& base = state.pairs_of(real);
  if (!read_notes() || !read_files(base)) return 1;

  std::vector<SyncNote> notes;
  notes.reserve(notes_.size());
  for (const auto& [offset, note] : notes_)
    notes.push_back({offset, fields_digest(fields_of_note(note)), note_uid(note)});
  std::vector<SyncFile> files;
  files.reserve(entries_.size());
  for (const VdirEntry& entry : entries_) {
    const FileSeen& seen = files_[entry.name];
    SyncFile file{entry.name, seen.read, seen.reading.usable, 0, 0};
    if (seen.read) file.bytes_digest = bytes_digest(seen.bytes);
    if (file.usable) file.fields_digest = fields_digest(seen.reading.fields);
    files.push_back(file);
  }
  const SyncPlan plan = plan_sync(base, notes, files, force);
  if (plan.stopped) {
    fail(vdir_path + " has lost " + std::to_string(plan.lost) + " of the " +
         std::to_string(plan.left) +
         " files the last sync left there (a folder wiped or not mounted?); nothing was "
         "changed. Run again with --force to empty their notes.");
    return 1;
  }
  bool whole = true;
  for (const SyncAction& action : plan.actions)
    if (carry_out(action, base)) {
      handled_[action.file] = true;
    } else {
      whole = false;
      break;
    }
  // What was done is remembered even after a failure, so that it is not done twice.
  if (whole || !handled_.empty()) {
    if (!whole) {
      // Pairs not reached yet stay as the last sync left them.
      for (const SyncPair& pair : base)
        if (!handled_.count(pair.file)) pairs_.push_back(pair);
    }
    base = pairs_;
    if (int err = save_sync_state(notes_fd_, state); err != 0)
      fail(std::string("cannot write ") + SYNC_STATE_FILE_NAME + ": " + std::strerror(err));
  }
  out_ << "synced " << vdir_path << ": " << to_files_ << " file" << (to_files_ == 1 ? "" : "s")
       << " and " << to_notes_ << " note" << (to_notes_ == 1 ? "" : "s") << " written";
  if (conflicts_ > 0) out_ << ", " << conflicts_ << " conflict" << (conflicts_ == 1 ? "" : "s");
  out_ << '\n';
  return trouble_ ? 1 : 0;
}

}  // namespace

int run_sync(int notes_fd, const std::string& vdir_path, bool force, std::ostream& out,
             std::ostream& err, std::time_t now) {
  Sync sync(notes_fd, out, err, now);
  return sync.run(vdir_path, force);
}
