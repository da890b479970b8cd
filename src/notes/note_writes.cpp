#include "notes/note_writes.hpp"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "notes/note_store_io.hpp"

namespace {

// Opens name, or creates it when it does not exist (made says which); a create
// that finds the file made meanwhile by another program opens that one.
StoreStatus open_or_create(NoteStore& store, const char* name, int& handle, bool& made) {
  made = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int opened = store.files.open_existing(name, handle);
    if (opened == 0) return {};
    handle = -1;
    if (opened != ENOENT) return {StoreFailure::open, name, opened};
    const int created = store.files.create_new(name, handle);
    made = created == 0;
    if (created == 0) return {};
    handle = -1;
    if (created != EEXIST) return {StoreFailure::create, name, created};
  }
  // The name is there and names nothing (a link to a missing file): what
  // opening it says, as any other program would.
  return {StoreFailure::open, name, ENOENT};
}

// held says whether the lock was really taken.
StoreStatus lock_with_wait(NoteStore& store, int wait_ms, bool& held) {
  using clock = std::chrono::steady_clock;
  const auto give_up_at = clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const int locked = store.files.try_lock(store.index_handle);
    held = locked == 0;
    // A file system without locks still gets its notes, as in the calendar.
    if (locked != EWOULDBLOCK && locked != EAGAIN) return {};
    if (clock::now() >= give_up_at) return {StoreFailure::in_use, INDEX_FILE_NAME, locked};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

StoreStatus failed(NoteStore& store, const StoreStatus& status) {
  close_note_files(store);
  return status;
}

bool blank(char c) { return c == ' ' || c == '\0'; }

}  // namespace

StoreStatus open_notes_for_writing(NoteStore& store, int wait_ms, MadeNoteFiles* made) {
  MadeNoteFiles own;
  MadeNoteFiles& making = made != nullptr ? *made : own;
  making = {};
  bool held = false;
  for (int attempt = 0;; ++attempt) {
    if (StoreStatus s = open_or_create(store, INDEX_FILE_NAME, store.index_handle, making.index);
        !s.ok())
      return failed(store, s);
    // Locked by another program, a file made here is that program's to use.
    if (StoreStatus s = lock_with_wait(store, wait_ms, held); !s.ok()) return failed(store, s);
    // A command that made the index and took it away again while this one
    // waited for its lock leaves a file that no later run reads: open afresh.
    if (!store.files.unnamed(store.index_handle)) break;
    close_note_files(store);
    if (attempt == 2) return {StoreFailure::removed, INDEX_FILE_NAME, ENOENT};
  }
  // From here on the lock is held: what this call made goes again on failure.
  // Where no lock could be taken (a file system without locks) another program
  // may have opened the files meanwhile, so nothing made is taken away.
  const auto undo = [&](const StoreStatus& s) {
    if (held) remove_empty_made_files(store, making);
    making = {};
    return failed(store, s);
  };
  if (StoreStatus s = open_or_create(store, NOTES_FILE_NAME, store.notes_handle, making.notes);
      !s.ok())
    return undo(s);
  if (!held) making = {};  // nor by the caller at its end
  if (int err = store.files.file_size(store.index_handle, store.index_bytes); err != 0)
    return undo({StoreFailure::seek, INDEX_FILE_NAME, err});
  if (int err = store.files.file_size(store.notes_handle, store.notes_bytes); err != 0)
    return undo({StoreFailure::seek, NOTES_FILE_NAME, err});
  return {};
}

void remove_empty_made_files(NoteStore& store, const MadeNoteFiles& made) {
  // The note file first: an index without it is what the calendar makes again.
  if (made.notes && store.notes_handle >= 0)
    store.files.remove_if_empty(NOTES_FILE_NAME, store.notes_handle);
  if (made.index && store.index_handle >= 0)
    store.files.remove_if_empty(INDEX_FILE_NAME, store.index_handle);
}

namespace {

// After a failed append: whether the pointer to the new note is on disk all
// the same (a write can fail after putting some of its bytes down, and the
// note itself was whole and flushed before it).
bool pointer_landed(NoteStore& store, bool new_day, std::int32_t from, int month, int slot,
                    std::int32_t offset) {
  if (new_day) {
    IndexRecordBytes bytes;
    std::size_t got = 0;
    if (store.files.read_at(store.index_handle, store.index_position, bytes.data(), bytes.size(),
                            got) != 0 ||
        got != bytes.size())
      return false;
    return decode_index_record(bytes).entry(month, slot) == offset;
  }
  NoteRecord last;
  return read_note_at(store, from, last).ok() && last.next_note == offset;
}

// Takes away what a failed append left past the ends of the last whole records,
// so that the files hold whole records only, each reachable, as before it.
void cut_back(NoteStore& store, std::int64_t notes_end, std::int64_t index_end) {
  const struct {
    int handle;
    std::int64_t end;
    std::int64_t& bytes;
  } files[] = {{store.notes_handle, notes_end, store.notes_bytes},
               {store.index_handle, index_end, store.index_bytes}};
  for (const auto& file : files) {
    // A failed write may have put bytes down that the store did not count.
    std::int64_t size = 0;
    if (store.files.file_size(file.handle, size) != 0 || size <= file.end) continue;
    if (store.files.truncate(file.handle, file.end) == 0 && store.files.sync(file.handle) == 0)
      file.bytes = file.end;
  }
}

}  // namespace

StoreStatus append_day_note(NoteStore& store, std::int16_t year, int month, int slot,
                            const NoteRecord& note, std::int32_t& offset) {
  bool found = false;
  if (StoreStatus s = find_year_record(store, year, found); !s.ok()) return s;
  if (StoreStatus s = load_first_note(store, found, month, slot); !s.ok()) return s;
  const bool new_day = store.new_day;
  // A damaged chain is left as it is: the calendar would cut it at the bad
  // link, and that choice is the user's, made in the calendar or with check.
  if (!new_day) {
    if (StoreStatus s = link_new_note(store); !s.ok()) {
      store.link_from = -1;
      return s;
    }
  }
  const std::int32_t from = store.link_from;
  const std::int64_t index_before = store.index_bytes;
  store.note = note;
  store.note.next_note = 0;
  offset = store.current_note;
  // A torn record that ends a file is written over: nothing points to it.
  const StoreStatus status =
      new_day ? store_first_note(store, NoteKey{year, 0, static_cast<std::int8_t>(month)}, slot)
              : write_note(store);
  store.link_from = -1;
  if (status.ok()) return status;
  if (status.failure == StoreFailure::write || status.failure == StoreFailure::flush) {
    if (pointer_landed(store, new_day, from, month, slot, offset)) return {};
  }
  cut_back(store, offset, found ? index_before : store.index_position);
  return status;
}

StoreStatus rewrite_note_in_place(NoteStore& store, std::int32_t offset, const NoteRecord& note) {
  if (!whole_note_at(store, offset)) return {StoreFailure::bad_offset, NOTES_FILE_NAME, 0};
  NoteRecord stored;
  if (StoreStatus s = read_note_at(store, offset, stored); !s.ok()) return s;
  stored.hour_text = note.hour_text;
  stored.minute_text = note.minute_text;
  stored.lines = note.lines;
  return write_note_at(store, offset, stored);
}

StoreStatus empty_note_in_place(NoteStore& store, std::int32_t offset) {
  NoteRecord empty;
  empty.hour_text = {' ', ' '};
  empty.minute_text = {' ', ' '};
  empty.lines.fill('\0');
  return rewrite_note_in_place(store, offset, empty);
}

bool note_is_empty(const NoteRecord& note) {
  for (char c : note.hour_text)
    if (!blank(c)) return false;
  for (char c : note.minute_text)
    if (!blank(c)) return false;
  for (char c : note.lines)
    if (!blank(c)) return false;
  return true;
}

StoreStatus cut_unlinked_last_note(NoteStore& store, std::int32_t offset, NoteRecord& note) {
  if (!whole_note_at(store, offset) || offset + NOTE_BYTES != store.notes_bytes)
    return {StoreFailure::bad_offset, NOTES_FILE_NAME, 0};
  if (StoreStatus s = read_note_at(store, offset, note); !s.ok()) return s;
  if (int err = store.files.truncate(store.notes_handle, offset); err != 0)
    return {StoreFailure::write, NOTES_FILE_NAME, err};
  store.notes_bytes = offset;
  if (int err = store.files.sync(store.notes_handle); err != 0)
    return {StoreFailure::flush, NOTES_FILE_NAME, err};
  return {};
}

namespace {

// The day of a grouped note among those seen so far, or group.days.size().
std::size_t day_of(const NoteGroup& group, const GroupedNote& note) {
  const auto found = group.day_index.find(std::make_tuple(int{note.year}, note.month, note.slot));
  return found == group.day_index.end() ? group.days.size() : found->second;
}

// Looks up a day first met in the group: its year's record (kept once per
// year) and, for a day with notes, the last note of its chain.
StoreStatus add_day(NoteStore& store, NoteGroup& group, const GroupedNote& note) {
  bool found = false;
  std::size_t y = 0;
  while (y < group.years.size() && group.years[y].year != note.year) ++y;
  if (y < group.years.size()) {
    // The year was looked up for an earlier day of the group.
    store.index_record = group.years[y].record;
    found = group.years[y].found;
  } else if (StoreStatus s = find_year_record(store, note.year, found); !s.ok()) {
    return s;
  }
  if (y == group.years.size()) {
    // A year without a record gets one after the last whole record, each new
    // year after the one before.
    std::int64_t position = store.index_position;
    if (!found) {
      position = group.index_end;
      group.index_end += INDEX_BYTES;
    }
    group.years.push_back({note.year, store.index_record, position, found, false});
  }
  NoteGroup::Day day{static_cast<int>(y), note.month, note.slot, true, -1, {}, -1, {}};
  day.status = load_first_note(store, found, note.month, note.slot);
  if (day.status.ok() && !store.new_day) {
    day.new_day = false;
    day.status = link_new_note(store);
    day.last_offset = store.link_from;
    day.last_note = store.last_note;
    store.link_from = -1;
  }
  group.day_index.emplace(std::make_tuple(int{note.year}, note.month, note.slot), group.days.size());
  group.days.push_back(day);
  return {};
}

}  // namespace

StoreStatus prepare_note_group(NoteStore& store, NoteGroup& group) {
  group.days.clear();
  group.years.clear();
  group.day_index.clear();
  if (StoreStatus s = note_append_offset(store, group.base); !s.ok()) return s;
  group.index_end = store.index_bytes / INDEX_BYTES * INDEX_BYTES;
  std::int64_t next = group.base;
  for (GroupedNote& grouped : group.notes) {
    grouped.offset = -1;
    std::size_t d = day_of(group, grouped);
    if (d == group.days.size()) {
      if (StoreStatus s = add_day(store, group, grouped); !s.ok()) return s;
    }
    const NoteGroup::Day& day = group.days[d];
    grouped.status = day.status;
    if (!day.status.ok()) continue;  // a damaged day gets nothing
    if (next + NOTE_BYTES > std::numeric_limits<std::int32_t>::max())
      return {StoreFailure::too_large, NOTES_FILE_NAME, EFBIG};
    grouped.offset = static_cast<std::int32_t>(next);
    next += NOTE_BYTES;
  }
  return {};
}

namespace {

// The index entries and relinks that make a group's notes reachable, then
// their flushes.
StoreStatus write_group_pointers(NoteStore& store, NoteGroup& group) {
  for (NoteGroup::Day& day : group.days) {
    if (day.first_new < 0) continue;
    if (day.new_day) {
      NoteGroup::Year& year = group.years[static_cast<std::size_t>(day.year_index)];
      year.touched = true;
      continue;
    }
    NoteRecord relinked = day.last_note;
    relinked.next_note = day.first_new;
    const NoteRecordBytes one = encode_note_record(relinked);
    if (int err = store.files.write_at(store.notes_handle, day.last_offset, one.data(), one.size()))
      return {StoreFailure::write, NOTES_FILE_NAME, err};
  }
  for (NoteGroup::Year& year : group.years) {
    if (!year.touched) continue;
    NoteIndexRecord record = year.record;
    record.year = year.year;
    for (const NoteGroup::Day& day : group.days)
      if (day.first_new >= 0 && day.new_day &&
          &group.years[static_cast<std::size_t>(day.year_index)] == &year)
        record.entry(day.month, day.slot) = day.first_new;
    const IndexRecordBytes one = encode_index_record(record);
    if (int err = store.files.write_at(store.index_handle, year.position, one.data(), one.size()))
      return {StoreFailure::write, INDEX_FILE_NAME, err};
    store.index_bytes = std::max(store.index_bytes, year.position + INDEX_BYTES);
  }
  if (int err = store.files.sync(store.notes_handle)) return {StoreFailure::flush, NOTES_FILE_NAME, err};
  if (int err = store.files.sync(store.index_handle)) return {StoreFailure::flush, INDEX_FILE_NAME, err};
  return {};
}

// Writes back what the pointers replaced; true when all of it is on the disk.
bool unwrite_group_pointers(NoteStore& store, NoteGroup& group, std::int64_t index_before) {
  for (const NoteGroup::Day& day : group.days) {
    if (day.first_new < 0 || day.new_day) continue;
    const NoteRecordBytes one = encode_note_record(day.last_note);
    if (store.files.write_at(store.notes_handle, day.last_offset, one.data(), one.size()) != 0)
      return false;
  }
  for (const NoteGroup::Year& year : group.years) {
    if (!year.touched || year.position >= index_before) continue;
    const IndexRecordBytes one = encode_index_record(year.record);
    if (store.files.write_at(store.index_handle, year.position, one.data(), one.size()) != 0)
      return false;
  }
  return store.files.sync(store.notes_handle) == 0 && store.files.sync(store.index_handle) == 0;
}

}  // namespace

StoreStatus write_note_group(NoteStore& store, NoteGroup& group) {
  group.notes_written = false;
  // The new notes, each linked to the next new note of its day, in one run of
  // bytes from the end of the last whole note.
  std::vector<std::uint8_t> bytes;
  std::vector<std::int32_t> last_new(group.days.size(), -1);
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < group.notes.size(); ++k)
    if (group.notes[k].offset >= 0) order.push_back(k);
  if (order.empty()) return {};
  bytes.resize(order.size() * NOTE_RECORD_SIZE);
  std::vector<NoteRecord> records(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    GroupedNote& grouped = group.notes[order[i]];
    records[i] = grouped.note;
    records[i].next_note = 0;
    const std::size_t d = day_of(group, grouped);
    if (last_new[d] >= 0) {
      records[static_cast<std::size_t>(last_new[d])].next_note = grouped.offset;
    } else {
      group.days[d].first_new = grouped.offset;
    }
    last_new[d] = static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const NoteRecordBytes one = encode_note_record(records[i]);
    std::memcpy(bytes.data() + i * NOTE_RECORD_SIZE, one.data(), one.size());
  }
  int err = store.files.write_at(store.notes_handle, group.base, bytes.data(), bytes.size());
  if (err == 0) {
    store.notes_bytes = std::max<std::int64_t>(store.notes_bytes,
                                               group.base + static_cast<std::int64_t>(bytes.size()));
    err = store.files.sync(store.notes_handle);
    if (err != 0) {
      cut_back(store, group.base, store.index_bytes);
      return {StoreFailure::flush, NOTES_FILE_NAME, err};
    }
  } else {
    cut_back(store, group.base, store.index_bytes);
    return {StoreFailure::write, NOTES_FILE_NAME, err};
  }
  // Every new note is on the disk: now the pointers to them.
  group.notes_written = true;
  const std::int64_t index_before = store.index_bytes;
  const StoreStatus pointed = write_group_pointers(store, group);
  if (pointed.ok()) return pointed;
  // Put the pointers back as they were and take the notes away again; when
  // even that fails (a disk that takes no write at all), the notes stay, whole,
  // for link_unreached_note.
  if (unwrite_group_pointers(store, group, index_before)) {
    cut_back(store, group.base, index_before);
    group.notes_written = store.notes_bytes > group.base;
  }
  return pointed;
}

StoreStatus link_unreached_note(NoteStore& store, std::int16_t year, int month, int slot,
                                std::int32_t offset, bool& reached) {
  reached = false;
  if (!whole_note_at(store, offset)) return {StoreFailure::bad_offset, NOTES_FILE_NAME, 0};
  bool found = false;
  if (StoreStatus s = find_year_record(store, year, found); !s.ok()) return s;
  if (StoreStatus s = load_first_note(store, found, month, slot); !s.ok()) return s;
  if (store.new_day) {
    store.index_record.year = year;
    store.index_record.entry(month, slot) = offset;
    if (StoreStatus s = write_index_record(store); !s.ok()) return s;
    reached = true;
    return {};
  }
  // Walk the chain; the note may be on it already.
  std::int32_t at = store.current_note;
  for (;;) {
    if (at == offset) {
      reached = true;
      return {};
    }
    if (store.note.next_note == 0) break;
    bool another = false;
    if (StoreStatus s = advance_to_next_note(store, another); !s.ok()) return s;
    at = store.current_note;
  }
  // Links only point forwards.
  if (offset <= at) return {StoreFailure::bad_link, NOTES_FILE_NAME, 0};
  store.note.next_note = offset;
  if (StoreStatus s = write_note_at(store, at, store.note); !s.ok()) return s;
  reached = true;
  return {};
}
