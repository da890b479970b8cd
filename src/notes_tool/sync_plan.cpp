#include "notes_tool/sync_plan.hpp"

#include <cstdio>
#include <set>
#include <unordered_map>

namespace {

enum class Side { same, changed, gone };

// Notes that no pair of the last sync holds, by digest, so that a file with the
// same fields can take one instead of making a second.
class FreeNotes {
 public:
  void add(const SyncNote& note) { by_digest_[note.digest].push_back(note.note); }
  std::int32_t take(std::uint64_t digest) {
    auto found = by_digest_.find(digest);
    if (found == by_digest_.end() || found->second.empty()) return -1;
    const std::int32_t note = found->second.front();
    found->second.erase(found->second.begin());
    taken_.insert(note);
    return note;
  }
  bool taken(std::int32_t note) const { return taken_.count(note) != 0; }

 private:
  std::unordered_map<std::uint64_t, std::vector<std::int32_t>> by_digest_;
  std::set<std::int32_t> taken_;
};

}  // namespace

std::string conflict_copy_name(const std::string& name, std::uint64_t bytes_digest) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "-%08x", static_cast<unsigned>(bytes_digest >> 32));
  const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
  return stem + tag + ".ics";
}

SyncPlan plan_sync(const std::vector<SyncPair>& base, const std::vector<SyncNote>& notes,
                   const std::vector<SyncFile>& files, bool force) {
  SyncPlan plan;
  std::unordered_map<std::int32_t, const SyncNote*> note_at;
  for (const SyncNote& note : notes) note_at[note.note] = &note;
  std::unordered_map<std::string, const SyncFile*> file_named;
  for (const SyncFile& file : files) file_named[file.name] = &file;

  std::set<std::string> used_names;
  for (const SyncFile& file : files) used_names.insert(file.name);
  const auto free_name = [&](const std::string& uid) {
    std::string name = uid + ".ics";
    for (int n = 2; used_names.count(name) != 0; ++n)
      name = uid + "-" + std::to_string(n) + ".ics";
    used_names.insert(name);
    return name;
  };

  std::set<std::int32_t> paired_notes;
  std::set<std::string> paired_files;
  for (const SyncPair& pair : base) {
    paired_files.insert(pair.file);
    if (pair.note >= 0) paired_notes.insert(pair.note);
    ++plan.left;
    if (file_named.count(pair.file) == 0) ++plan.lost;
  }
  // Losing more than half of what was there, all of it included, is the sign of
  // a folder wiped or not mounted rather than of events deleted one by one.
  if (!force && plan.left > 0 && plan.lost * 2 > plan.left) {
    plan.stopped = true;
    return plan;
  }

  FreeNotes free_notes;
  for (const SyncNote& note : notes)
    if (paired_notes.count(note.note) == 0) free_notes.add(note);

  // A file's version comes in as a note: one that holds it already, or a new one.
  const auto bring_in = [&](const SyncFile& file, int base_index) {
    const std::int32_t existing = free_notes.take(file.fields_digest);
    if (existing >= 0)
      plan.actions.push_back({SyncStep::pair, existing, file.name, base_index, -1, {}});
    else
      plan.actions.push_back({SyncStep::new_note, -1, file.name, base_index, -1, {}});
  };

  for (std::size_t n = 0; n < base.size(); ++n) {
    const SyncPair& pair = base[n];
    const int index = static_cast<int>(n);
    const auto file_found = file_named.find(pair.file);
    const SyncFile* file = file_found == file_named.end() ? nullptr : file_found->second;
    const Side file_side = file == nullptr                              ? Side::gone
                           : !file->read || file->bytes_digest == pair.file_digest ? Side::same
                                                                         : Side::changed;
    if (pair.note < 0) {  // a file set aside
      if (file_side == Side::gone)
        plan.actions.push_back({SyncStep::forget, -1, pair.file, index, -1, {}});
      else if (file_side == Side::changed && file->usable)
        bring_in(*file, index);
      else if (file_side == Side::changed)
        plan.actions.push_back({SyncStep::set_aside, -1, pair.file, index, -1, {}});
      else
        plan.actions.push_back({SyncStep::keep, -1, pair.file, index, -1, {}});
      continue;
    }
    const auto note_found = note_at.find(pair.note);
    const SyncNote* note = note_found == note_at.end() ? nullptr : note_found->second;
    const Side note_side = note == nullptr                        ? Side::gone
                           : note->digest == pair.note_digest ? Side::same
                                                              : Side::changed;
    const auto act = [&](SyncStep step) {
      plan.actions.push_back({step, pair.note, pair.file, index, -1, {}});
    };
    if (file_side == Side::changed && !file->usable) {
      // The file no longer holds an event a note can stand for: the note stays,
      // and so does the file, until one of them changes again. A note emptied
      // meanwhile leaves the file set aside on its own: the change wins over
      // the removal, now and at every later run.
      if (note == nullptr)
        plan.actions.push_back({SyncStep::set_aside, -1, pair.file, index, -1, {}});
      else
        act(SyncStep::set_aside);
      continue;
    }
    switch (note_side) {
      case Side::same:
        act(file_side == Side::same      ? SyncStep::keep
            : file_side == Side::changed ? SyncStep::update_note
                                         : SyncStep::empty_note);
        break;
      case Side::changed:
        if (file_side == Side::same) {
          act(SyncStep::update_file);
        } else if (file_side == Side::gone) {
          act(SyncStep::new_file);  // the change wins over the removal
        } else if (file->fields_digest == note->digest) {
          act(SyncStep::pair);  // both changed to the same
        } else {
          SyncAction action{SyncStep::conflict, pair.note, pair.file, index, -1, {}};
          action.other_note = free_notes.take(file->fields_digest);
          action.copy = conflict_copy_name(pair.file, file->bytes_digest);
          paired_files.insert(action.copy);
          used_names.insert(action.copy);
          plan.actions.push_back(action);
        }
        break;
      case Side::gone:
        if (file_side == Side::same)
          act(SyncStep::remove_file);
        else if (file_side == Side::changed)
          bring_in(*file, index);  // the change wins over the removal
        else
          act(SyncStep::forget);
        break;
    }
  }

  for (const SyncFile& file : files) {
    if (paired_files.count(file.name) != 0) continue;
    if (file.usable)
      bring_in(file, -1);
    else
      plan.actions.push_back({SyncStep::set_aside, -1, file.name, -1, -1, {}});
  }
  for (const SyncNote& note : notes) {
    if (paired_notes.count(note.note) != 0 || free_notes.taken(note.note)) continue;
    plan.actions.push_back(
        {SyncStep::new_file, note.note, free_name(note.uid), -1, -1, {}});
  }
  return plan;
}
