#pragma once
// Reads the two note files back independently of the note store and checks what a
// user relies on: every day's chain runs over whole, distinct records inside
// "notes.d$t", and every note on a day's chain carries that day's date. The
// result lists each day with its notes, so a test can check that nothing stored
// before was lost.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "notes/note_format.hpp"

inline constexpr const char* NOTE_MONTH_NAMES[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// One day's notes as found by following its chain, oldest first.
struct DayChain {
  int year = 0;
  int month = 0;
  int slot = 0;
  std::vector<NoteRecord> notes;
};

struct NoteFilesReport {
  std::vector<DayChain> days;
  std::vector<std::string> problems;
  std::size_t index_records = 0;
  // Bytes after the last whole record: what a write cut short leaves. Harmless
  // while no chain reaches them, so not a problem by itself.
  std::size_t index_trailing = 0;
  std::size_t notes_trailing = 0;
};

// The two characters of January's cell slot for year, as the program lays it out.
using JanuaryCellText = std::array<char, 2> (*)(int year, int slot);

// The whole content of name in the directory dir_fd; empty when it cannot be read.
inline std::vector<std::uint8_t> read_whole_file(int dir_fd, const char* name) {
  std::vector<std::uint8_t> bytes;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

// Replaces name in dir_fd with bytes (or removes it when present is false).
inline void write_whole_file(int dir_fd, const char* name, const std::vector<std::uint8_t>& bytes,
                             bool present = true) {
  ::unlinkat(dir_fd, name, 0);
  if (!present) return;
  const int fd = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

inline std::string note_text(const NoteRecord& note) {
  std::string s(note.hour_text.data(), 2);
  s += ':';
  s.append(note.minute_text.data(), 2);
  s += ' ';
  s.append(note.date_text.data(), NOTE_DATE_CHARS);
  for (char c : note.lines) s += c == 0 ? '_' : c;
  return s;
}

inline bool same_note_content(const NoteRecord& a, const NoteRecord& b) {
  return a.hour_text == b.hour_text && a.minute_text == b.minute_text &&
         a.date_text == b.date_text && a.lines == b.lines;
}

// Walks every year's first index record and every day chain in it.
inline NoteFilesReport check_note_files(const std::vector<std::uint8_t>& index,
                                        const std::vector<std::uint8_t>& notes,
                                        JanuaryCellText january) {
  NoteFilesReport report;
  auto problem = [&](const char* fmt, auto... args) {
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, args...);
    report.problems.emplace_back(buf);
  };
  report.notes_trailing = notes.size() % NOTE_RECORD_SIZE;
  report.index_trailing = index.size() % INDEX_RECORD_SIZE;
  const std::size_t note_count = notes.size() / NOTE_RECORD_SIZE;
  std::vector<int> owner(note_count, -1);  // the day chain that holds each note
  std::vector<int> years_seen;
  for (std::size_t r = 0; (r + 1) * INDEX_RECORD_SIZE <= index.size(); ++r) {
    IndexRecordBytes bytes;
    std::memcpy(bytes.data(), index.data() + r * INDEX_RECORD_SIZE, INDEX_RECORD_SIZE);
    const NoteIndexRecord record = decode_index_record(bytes);
    ++report.index_records;
    bool seen = false;
    for (int y : years_seen) seen = seen || y == record.year;
    if (seen) {
      problem("year %d has a second index record (record %zu)", record.year, r);
      continue;
    }
    years_seen.push_back(record.year);
    for (int m = 0; m < NOTE_MONTHS; ++m) {
      for (int s = 0; s < NOTE_SLOTS; ++s) {
        std::int32_t at = record.entry(m, s);
        if (at == NO_NOTE) continue;
        DayChain day{record.year, m, s, {}};
        const int chain_id = static_cast<int>(report.days.size());
        const std::array<char, 2> cell = january(record.year, s);
        char date[NOTE_DATE_CHARS + 1];
        std::snprintf(date, sizeof date, "%s %c%c,%04d", NOTE_MONTH_NAMES[m], cell[0], cell[1],
                      record.year);
        for (;;) {
          if (at < 0 || at % static_cast<std::int32_t>(NOTE_RECORD_SIZE) != 0 ||
              static_cast<std::size_t>(at) + NOTE_RECORD_SIZE > notes.size()) {
            problem("%d month %d slot %d: chain reaches offset %d, not a whole note",
                    record.year, m, s, at);
            break;
          }
          const std::size_t k = static_cast<std::size_t>(at) / NOTE_RECORD_SIZE;
          if (owner[k] != -1) {
            problem("%d month %d slot %d: note at %d is on two chains or a loop", record.year,
                    m, s, at);
            break;
          }
          owner[k] = chain_id;
          NoteRecordBytes nb;
          std::memcpy(nb.data(), notes.data() + at, NOTE_RECORD_SIZE);
          const NoteRecord note = decode_note_record(nb);
          if (std::memcmp(note.date_text.data(), date, NOTE_DATE_CHARS) != 0)
            problem("%d month %d slot %d: note at %d carries another day's date", record.year,
                    m, s, at);
          day.notes.push_back(note);
          if (note.next_note == 0) break;
          at = note.next_note;
        }
        report.days.push_back(day);
      }
    }
  }
  return report;
}

// The chain of one day, or nullptr when the day has no note.
inline const DayChain* find_day(const NoteFilesReport& report, int year, int month, int slot) {
  for (const DayChain& day : report.days)
    if (day.year == year && day.month == month && day.slot == slot) return &day;
  return nullptr;
}
