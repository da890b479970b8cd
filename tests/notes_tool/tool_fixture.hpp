#pragma once
// What the note tool's tests share: a scratch directory, note files built with
// the format's own encoders (slots from an independent calendar), a runner for
// the tool's entry point, and readable golden text files.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "notes/note_format.hpp"
#include "notes_tool/notes_tool.hpp"
#include "support/chrono_grid.hpp"
#include "support/scratch_dir.hpp"
#include "support/text_golden.hpp"

// 2023-11-14 22:13:20 UTC: every export in the tests is stamped with it.
inline constexpr std::time_t TOOL_TEST_NOW = 1700000000;

class ToolDir : public ScratchDir {
 public:
  ToolDir() : ScratchDir("perpcal-tool") {}
};

// The slot of day (1-31; 0 for an empty cell) in year, from January of the true
// calendar: the first January cell holding the day's two characters.
inline int slot_of_day(int year, int day) {
  const YearGrid grid = chrono_year_grid(year);
  char text[2] = {' ', ' '};
  if (day >= 10) text[0] = static_cast<char>('0' + day / 10);
  if (day >= 1) text[1] = static_cast<char>('0' + day % 10);
  for (int cell = 0; cell < NOTE_SLOTS; ++cell)
    if (grid.rows[0].day_text[2 * cell] == text[0] && grid.rows[0].day_text[2 * cell + 1] == text[1])
      return cell;
  return -1;
}

// Note files put together the way the calendar writes them: each note appended,
// a day's first note in the year's index record, later ones linked from the last.
class NoteFilesBuilder {
 public:
  // Appends a note for day (1-31, 0 for an empty cell) of month (0-11) of year
  // and returns its offset. lines are stored as given, the rest of each line 0.
  std::int32_t add(int year, int month, int day, const char* hour, const char* minute,
                   std::array<const char*, 4> lines) {
    NoteRecord note;
    std::memcpy(note.hour_text.data(), hour, 2);
    std::memcpy(note.minute_text.data(), minute, 2);
    static const char* const NAMES[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char date[16];
    std::snprintf(date, sizeof date, "%s %c%c,%04d", NAMES[month],
                  day >= 10 ? '0' + day / 10 : ' ', day >= 1 ? '0' + day % 10 : ' ', year);
    std::memcpy(note.date_text.data(), date, NOTE_DATE_CHARS);
    for (std::size_t n = 0; n < 4; ++n) {
      if (lines[n] == nullptr) continue;
      const std::size_t len = std::min(std::strlen(lines[n]), NOTE_LINE_CHARS);
      std::memcpy(note.lines.data() + n * NOTE_LINE_CHARS, lines[n], len);
    }
    const auto offset = static_cast<std::int32_t>(notes_.size());
    const int slot = slot_of_day(year, day);
    NoteIndexRecord& record = record_for(year);
    std::int32_t& entry = record.entry(month, slot);
    if (entry == NO_NOTE) {
      entry = offset;
    } else {
      std::int32_t at = entry;
      for (;;) {
        const std::int32_t next = next_of(at);
        if (next == 0) break;
        at = next;
      }
      set_next(at, offset);
    }
    append(note);
    return offset;
  }

  // The next_note field of the note at offset.
  std::int32_t next_of(std::int32_t offset) const {
    NoteRecordBytes bytes;
    std::memcpy(bytes.data(), notes_.data() + offset, NOTE_RECORD_SIZE);
    return decode_note_record(bytes).next_note;
  }
  void set_next(std::int32_t offset, std::int32_t next) {
    NoteRecordBytes bytes;
    std::memcpy(bytes.data(), notes_.data() + offset, NOTE_RECORD_SIZE);
    NoteRecord note = decode_note_record(bytes);
    note.next_note = next;
    bytes = encode_note_record(note);
    std::memcpy(notes_.data() + offset, bytes.data(), NOTE_RECORD_SIZE);
  }
  // Appends a note that nothing points to.
  std::int32_t append(const NoteRecord& note) {
    const auto offset = static_cast<std::int32_t>(notes_.size());
    const NoteRecordBytes bytes = encode_note_record(note);
    notes_.insert(notes_.end(), bytes.begin(), bytes.end());
    return offset;
  }

  NoteIndexRecord& record_for(int year) {
    for (NoteIndexRecord& record : records_)
      if (record.year == year) return record;
    NoteIndexRecord record;
    record.year = static_cast<std::int16_t>(year);
    record.note_offsets.fill(NO_NOTE);
    records_.push_back(record);
    return records_.back();
  }
  std::vector<NoteIndexRecord>& records() { return records_; }
  std::vector<std::uint8_t>& notes() { return notes_; }

  std::vector<std::uint8_t> index_bytes() const {
    std::vector<std::uint8_t> bytes;
    for (const NoteIndexRecord& record : records_) {
      const IndexRecordBytes one = encode_index_record(record);
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
  }

  void write(const ToolDir& dir) const {
    dir.write(INDEX_FILE_NAME, index_bytes());
    dir.write(NOTES_FILE_NAME, notes_);
  }

 private:
  std::vector<NoteIndexRecord> records_;
  std::vector<std::uint8_t> notes_;
};

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool as "perpcal-notes ARGS..." at now, its output going to terminal.
inline ToolRun run_tool_at(std::time_t now, const OutputTerminal& terminal,
                           std::vector<std::string> args) {
  std::vector<const char*> argv = {"perpcal-notes"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = notes_tool_main(static_cast<int>(argv.size()), argv.data(), out, err, now, terminal);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Runs the tool as "perpcal-notes ARGS...".
inline ToolRun run_tool(std::vector<std::string> args) {
  return run_tool_at(TOOL_TEST_NOW, OutputTerminal{}, std::move(args));
}
