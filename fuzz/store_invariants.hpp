#pragma once
// What a visit to the note screen may do to the two note files, checked from the
// bytes before and after: the files never shrink; an index record that was there
// keeps its year and every day entry it had, and at most one entry that was
// empty gets a note (one new index record at most); a note that was there keeps
// its date and its link to a next note, except that the day's last note (next 0,
// a link that led nowhere, or one that led back to an earlier place in the file,
// which is how a damaged file makes a loop) may be linked to the one new note. Aborts, naming
// the rule, when one is broken.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "notes/note_format.hpp"

struct NoteFilesBytes {
  std::vector<std::uint8_t> index;
  std::vector<std::uint8_t> notes;
};

[[noreturn]] inline void store_rule_broken(const char* rule, long long where) {
  std::fprintf(stderr, "note files: %s (at %lld)\n", rule, where);
  std::abort();
}

inline std::int32_t read_le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) |
                                   static_cast<std::uint32_t>(b[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(b[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline bool is_whole_note_at(std::int64_t at, std::int64_t size) {
  return at > 0 && at % static_cast<std::int64_t>(NOTE_RECORD_SIZE) == 0 &&
         at + static_cast<std::int64_t>(NOTE_RECORD_SIZE) <= size;
}

inline void check_store_kept(const NoteFilesBytes& before, const NoteFilesBytes& after) {
  if (after.index.size() < before.index.size()) store_rule_broken("index.n$t shrank", 0);
  if (after.notes.size() < before.notes.size()) store_rule_broken("notes.d$t shrank", 0);

  const std::size_t old_records = before.index.size() / INDEX_RECORD_SIZE;
  const std::size_t new_records = after.index.size() / INDEX_RECORD_SIZE;
  if (new_records > old_records + 1) store_rule_broken("more than one index record added", 0);
  int entries_set = 0;
  for (std::size_t r = 0; r < old_records; ++r) {
    const std::size_t base = r * INDEX_RECORD_SIZE;
    if (std::memcmp(&before.index[base], &after.index[base], 2) != 0)
      store_rule_broken("an index record changed its year", static_cast<long long>(base));
    for (std::size_t e = 0; e < NOTE_MONTHS * NOTE_SLOTS; ++e) {
      const std::size_t at = base + INDEX_OFFSETS_OFFSET + 4 * e;
      const std::int32_t old_entry = read_le32(before.index, at);
      const std::int32_t new_entry = read_le32(after.index, at);
      if (old_entry == new_entry) continue;
      if (old_entry != NO_NOTE) store_rule_broken("a day's first note was replaced", static_cast<long long>(at));
      ++entries_set;
    }
  }
  if (entries_set > 1 || (entries_set == 1 && new_records > old_records))
    store_rule_broken("more than one day got a first note", 0);

  const std::size_t old_notes = before.notes.size() / NOTE_RECORD_SIZE;
  const auto old_size = static_cast<std::int64_t>(before.notes.size());
  if (after.notes.size() / NOTE_RECORD_SIZE > old_notes + 1)
    store_rule_broken("more than one note added", 0);
  int links_set = 0;
  for (std::size_t k = 0; k < old_notes; ++k) {
    const std::size_t base = k * NOTE_RECORD_SIZE;
    if (std::memcmp(&before.notes[base + NOTE_DATE_OFFSET], &after.notes[base + NOTE_DATE_OFFSET],
                    NOTE_DATE_CHARS) != 0)
      store_rule_broken("a note changed its date", static_cast<long long>(base));
    const std::int32_t old_next = read_le32(before.notes, base + NOTE_NEXT_OFFSET);
    const std::int32_t new_next = read_le32(after.notes, base + NOTE_NEXT_OFFSET);
    if (old_next == new_next) continue;
    const bool forward = old_next > static_cast<std::int64_t>(base);
    if (forward && is_whole_note_at(old_next, old_size))
      store_rule_broken("a link between two notes changed", static_cast<long long>(base));
    ++links_set;
  }
  if (links_set > 1) store_rule_broken("more than one note was linked on", 0);
}
