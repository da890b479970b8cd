#pragma once
// Shared pieces of the note store and note screen tests: a scratch directory
// for the two note files, a scripted console that keeps every frame and every
// bottom-line message, a visit of the note screen over a calendar-like screen,
// and a readable, lossless dump of the note files for golden comparisons.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_dir.hpp"
#include "notes/note_format.hpp"
#include "notes/note_key.hpp"
#include "pages/note_screen.hpp"
#include "notes/note_store.hpp"
#include "support/chrono_grid.hpp"
#include "support/scratch_dir.hpp"
#include "support/text_golden.hpp"
#include "support/note_keys.hpp"

// A scripted console that keeps the screen and cursor at every key wait, and
// the text of every bottom-line message (the white-on-red cells of row 24).
class RecordingConsole : public ScriptedConsole {
 public:
  struct Frame {
    ScreenBuffer cells;
    int cursor_row;
    int cursor_col;
  };
  KeyEvent wait_key() override {
    frames.push_back({cells(), cursor_row(), cursor_col()});
    std::string message;
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const ScreenCell cell = screen_cell(SCREEN_ROWS - 1, c);
      if (cell.attribute == 0x4F) message += static_cast<char>(cell.character);
    }
    if (!message.empty()) messages.push_back(message);
    return ScriptedConsole::wait_key();
  }
  void push_all(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& k : keys) push(k);
  }
  std::vector<Frame> frames;
  std::vector<std::string> messages;
};

inline std::string frame_chars(const RecordingConsole::Frame& frame, int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(frame.cells[row * SCREEN_COLS + col + i].character);
  return s;
}

inline std::string message_open(const char* file) {
  return std::string("Error has occurred while attempting open -- ") + file + " --";
}
inline std::string message_of(const char* verb, const char* file) {
  return std::string("Error has occurred while attempting ") + verb + " -- " + file + " --";
}

inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline std::vector<KeyEvent> repeat_key(std::uint8_t scan_code, int n) {
  return std::vector<KeyEvent>(static_cast<std::size_t>(n), key_scan(scan_code));
}

// Where the day number stands on the calendar-like screen a visit starts from.
inline constexpr int VISIT_ROW = 6;
inline constexpr int VISIT_COL = 30;

// The screen a calendar leaves: a pattern of characters and attributes, the
// day's two characters highlighted at (VISIT_ROW, VISIT_COL), a box side after.
inline void draw_caller_screen(Console& console, const char* day) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c)
      console.screen_cell(r, c) = {static_cast<std::uint8_t>('a' + (r + c) % 26),
                                   static_cast<std::uint8_t>(0x10 + (r * 7 + c) % 0x60)};
  console.screen_cell(VISIT_ROW, VISIT_COL) = {static_cast<std::uint8_t>(day[0]), 0x70};
  console.screen_cell(VISIT_ROW, VISIT_COL + 1) = {static_cast<std::uint8_t>(day[1]), 0x70};
  console.screen_cell(VISIT_ROW, VISIT_COL + 2) = {0xB3, 0x1F};
}

// The column a calendar passes for the day: its first digit for two digits,
// otherwise its second position.
inline int visit_col(const char* day) { return day[0] == ' ' ? VISIT_COL + 1 : VISIT_COL; }

struct VisitResult {
  bool returned = false;  // false: the keys ran out inside the note screen
  int result = 0;
  std::size_t keys_left = 0;
};

// Opens the notes of day ("15", " 5", or "  " for a cell without a day) of month
// (0-11) of year on console, playing keys; the grid is the true calendar's.
inline VisitResult visit_day(RecordingConsole& console, FileLayer& files, int year, int month,
                             const char* day, const std::vector<KeyEvent>& keys) {
  const YearGrid grid = chrono_year_grid(year);
  draw_caller_screen(console, day);
  console.push_all(keys);
  NoteKey key;
  key.year = static_cast<std::int16_t>(year);
  key.month = static_cast<std::int8_t>(month);
  VisitResult out;
  try {
    out.result = open_day_notes(console, files, grid, key, visit_col(day), VISIT_ROW);
    out.returned = true;
  } catch (const ScriptExhausted&) {
  }
  out.keys_left = console.keys_left();
  return out;
}

// Answers for the first-use messages of the files missing from dir.
inline std::vector<KeyEvent> first_use_answers(const NoteDir& dir) {
  std::vector<KeyEvent> keys;
  for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME})
    if (!dir.exists(name)) keys.push_back(key_scan(scan::ENTER));
  return keys;
}

inline constexpr const char* DAY_PROMPT_TEXT = "Enter : F3 - Add Note, F4 - List notes for update";

// Adds a note to day of month of year as a user does: the first note of a new
// day, or with F3 one more on a day that has notes.
inline void seed_note(NoteDir& dir, int year, int month, const char* day, const std::string& hhmm,
                      const std::array<std::string, 4>& lines, bool add_with_f3 = false) {
  RecordingConsole console;
  std::vector<KeyEvent> keys = first_use_answers(dir);
  if (add_with_f3) keys.push_back(key_scan(scan::F3));
  const VisitResult r =
      visit_day(console, dir.files(), year, month, day, keys + note_keys(hhmm, lines));
  ASSERT_TRUE(r.returned);
  ASSERT_EQ(r.keys_left, 0u);
}

inline NoteRecord note_at(const Bytes& notes, std::size_t at) {
  NoteRecordBytes b;
  std::memcpy(b.data(), notes.data() + at, b.size());
  return decode_note_record(b);
}

inline std::vector<NoteRecord> notes_in(const NoteDir& dir) {
  std::vector<NoteRecord> notes;
  const Bytes bytes = dir.read(NOTES_FILE_NAME);
  for (std::size_t at = 0; at + NOTE_RECORD_SIZE <= bytes.size(); at += NOTE_RECORD_SIZE)
    notes.push_back(note_at(bytes, at));
  return notes;
}

inline std::string line_of(const NoteRecord& note, int n) {
  std::string s(note.lines.data() + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS);
  return s.substr(0, s.find('\0'));
}

inline std::string time_of(const NoteRecord& note) {
  return std::string(note.hour_text.data(), 2) + ":" + std::string(note.minute_text.data(), 2);
}

// The notes a user can reach: each year's first index record, each day's chain
// followed forwards over whole notes. Each note as "year month slot #k: time
// date line 1"; a pointer that cannot be followed is listed as a problem.
struct ReachableNotes {
  std::vector<std::string> notes;
  std::vector<std::string> problems;
};

inline ReachableNotes reachable_notes(const NoteDir& dir) {
  const Bytes index = dir.read(INDEX_FILE_NAME);
  const Bytes notes = dir.read(NOTES_FILE_NAME);
  ReachableNotes out;
  std::vector<int> years;
  for (std::size_t at = 0; at + INDEX_RECORD_SIZE <= index.size(); at += INDEX_RECORD_SIZE) {
    IndexRecordBytes b;
    std::memcpy(b.data(), index.data() + at, b.size());
    const NoteIndexRecord r = decode_index_record(b);
    if (std::find(years.begin(), years.end(), r.year) != years.end()) continue;
    years.push_back(r.year);
    for (int m = 0; m < NOTE_MONTHS; ++m)
      for (int s = 0; s < NOTE_SLOTS; ++s) {
        std::int64_t from = -1;
        std::int64_t next = r.entry(m, s);
        if (next == NO_NOTE) continue;
        const std::string day = std::to_string(r.year) + " " + MONTH_ABBREVIATIONS[m] + " slot " +
                                std::to_string(s);
        for (int k = 0;; ++k) {
          if (next <= from || next % NOTE_RECORD_SIZE != 0 ||
              next + static_cast<std::int64_t>(NOTE_RECORD_SIZE) > static_cast<std::int64_t>(notes.size())) {
            out.problems.push_back(day + ": pointer " + std::to_string(next));
            break;
          }
          const NoteRecord n = note_at(notes, static_cast<std::size_t>(next));
          out.notes.push_back(day + " #" + std::to_string(k) + ": " + time_of(n) + " " +
                              std::string(n.date_text.data(), NOTE_DATE_CHARS) + " " + line_of(n, 0));
          if (n.next_note == 0) break;
          from = next;
          next = n.next_note;
        }
      }
  }
  return out;
}

// --- a readable, lossless dump of the two files -------------------------------

inline std::string escaped(const char* text, std::size_t len) {
  std::size_t end = len;
  while (end > 0 && text[end - 1] == 0) --end;  // every byte behind the text is 0
  std::string s = "\"";
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

inline std::string hex_bytes(const Bytes& bytes, std::size_t from) {
  std::string s;
  char buf[4];
  for (std::size_t i = from; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    s += (i > from ? " " : "") + std::string(buf);
  }
  return s;
}

// The little-endian number of width bytes at bytes[at], read here by hand so
// that the dump checks the byte order instead of trusting the store's decoder.
inline std::uint32_t le_bytes(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
  return v;
}

// Each index record's year and every entry that is not -1 (no note); each
// note's fields; a trailing part of a record in hex. The field offsets are
// written out as numbers, independent of the store's own layout constants.
inline std::string dump_note_files(const Bytes& index, const Bytes& notes) {
  std::ostringstream out;
  out << "index.n$t: " << index.size() << " bytes\n";
  std::size_t at = 0;
  for (; at + INDEX_RECORD_SIZE <= index.size(); at += INDEX_RECORD_SIZE) {
    out << "  record at " << at << ": year " << static_cast<std::int16_t>(le_bytes(index, at, 2))
        << "\n";
    int empty = 0;
    for (int m = 0; m < NOTE_MONTHS; ++m)
      for (int s = 0; s < NOTE_SLOTS; ++s) {
        const auto entry = static_cast<std::int32_t>(le_bytes(index, at + 2 + 4 * (42 * m + s), 4));
        if (entry == -1) {
          ++empty;
          continue;
        }
        out << "    " << MONTH_ABBREVIATIONS[m] << " slot " << s << " -> " << entry << "\n";
      }
    out << "    " << empty << " entries NO_NOTE\n";
  }
  if (at < index.size()) out << "  trailing part: " << hex_bytes(index, at) << "\n";
  out << "notes.d$t: " << notes.size() << " bytes\n";
  at = 0;
  for (; at + NOTE_RECORD_SIZE <= notes.size(); at += NOTE_RECORD_SIZE) {
    const char* note = reinterpret_cast<const char*>(notes.data() + at);
    out << "  note at " << at << ": hour " << escaped(note, 2) << " minute "
        << escaped(note + 2, 2) << " date " << escaped(note + 4, 11) << " next "
        << static_cast<std::int32_t>(le_bytes(notes, at + 15, 4)) << "\n";
    for (std::size_t l = 0; l < 4; ++l)
      out << "    line " << l + 1 << " " << escaped(note + 19 + 40 * l, 40) << "\n";
  }
  if (at < notes.size()) out << "  trailing part: " << hex_bytes(notes, at) << "\n";
  return out.str();
}
