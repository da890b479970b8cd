#pragma once
// Drives the note screen the way a user does: a calendar-like screen with the
// day's number under the cursor, keys for the time and the four lines, and the
// first-use messages answered. Used to write real note files for tests, seeds
// and fuzzing, and to replay a visit that is killed or fails half-way.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "calendar/year_build.hpp"
#include "calendar/year_grid.hpp"
#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "notes/note_key.hpp"
#include "pages/note_screen.hpp"
#include "support/note_keys.hpp"

// Where the day number stands on the screen the note screen is opened over.
inline constexpr int SESSION_ROW = 6;
inline constexpr int SESSION_COL = 30;

// The grid the program lays out for year.
inline YearGrid session_grid(int year) {
  YearGrid grid;
  build_year_grid(static_cast<std::int16_t>(year), grid);
  return grid;
}

// January's cell slot of year as two characters (for check_note_files).
inline std::array<char, 2> january_cell_text(int year, int slot) {
  const YearGrid grid = session_grid(year);
  return {grid.rows[0].day_text[2 * slot], grid.rows[0].day_text[2 * slot + 1]};
}

// The day's text as a calendar shows it: " 5", "15", or two blanks for day 0
// (a cell without a day).
inline std::array<char, 2> day_text_of(int day) {
  if (day <= 0) return {' ', ' '};
  if (day < 10) return {' ', static_cast<char>('0' + day)};
  return {static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
}

// The slot of day in year's index record: where January shows the same text.
inline int slot_of_day(int year, int day) {
  const YearGrid grid = session_grid(year);
  const std::array<char, 2> text = day_text_of(day);
  for (int s = 0; s < GRID_DAY_CELLS; ++s)
    if (grid.rows[0].day_text[2 * s] == text[0] && grid.rows[0].day_text[2 * s + 1] == text[1])
      return s;
  return -1;
}

// Keys that pass over one note of a walk and keep it as it is.
inline std::vector<KeyEvent> keep_note_keys() {
  return std::vector<KeyEvent>(6, key_scan(scan::ENTER));
}

// One key list after another, so that a visit reads as F3 + note_keys(...).
inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The note a session writes: what note_keys types, dated as the screen shows it.
inline NoteRecord expected_note(int year, int month, int day, const std::string& hhmm,
                                const std::array<std::string, 4>& lines) {
  static const char* const NAMES[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  NoteRecord note;
  const std::string h = (hhmm + "    ").substr(0, 4);
  note.hour_text = {h[0], h[1]};
  note.minute_text = {h[2], h[3]};
  const std::array<char, 2> d = day_text_of(day);
  char date[NOTE_DATE_CHARS + 1];
  std::snprintf(date, sizeof date, "%s %c%c,%04d", NAMES[month], d[0], d[1], year);
  std::memcpy(note.date_text.data(), date, NOTE_DATE_CHARS);
  for (std::size_t n = 0; n < NOTE_LINES; ++n)
    for (std::size_t i = 0; i < lines[n].size() && i < NOTE_LINE_CHARS; ++i)
      note.lines[n * NOTE_LINE_CHARS + i] = lines[n][i];
  return note;
}

struct SessionResult {
  bool returned = false;         // false: the keys ran out inside the note screen
  std::size_t keys_left = 0;
  bool screen_restored = false;  // every cell as before the call
  bool cursor_on_day = false;    // the cursor back at (row, col) of the day
  std::vector<std::string> messages;  // bottom-row messages shown, in order
};

// A scripted console that also remembers each message shown on the bottom row.
class MessageWatchingConsole : public ScriptedConsole {
 public:
  KeyEvent wait_key() override {
    std::string row;
    bool message = false;
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const ScreenCell cell = screen_cell(SCREEN_ROWS - 1, c);
      if (cell.attribute == 0x4F) {
        message = true;
        row += static_cast<char>(cell.character);
      }
    }
    if (message) messages.push_back(row);
    return ScriptedConsole::wait_key();
  }
  std::vector<std::string> messages;
};

// Opens the notes of day (0: a cell without a day) of month (0-11) of year over
// the files of dir_fd, answers a first-use message for each file missing there,
// then plays keys.
inline SessionResult run_note_session(FileLayer& files, int dir_fd, int year, int month, int day,
                                      const std::vector<KeyEvent>& keys) {
  MessageWatchingConsole console;
  const YearGrid grid = session_grid(year);
  console.fill(ScreenCell{0xB0, 0x1F});
  const std::array<char, 2> text = day_text_of(day);
  console.screen_cell(SESSION_ROW, SESSION_COL) = {static_cast<std::uint8_t>(text[0]), 0x70};
  console.screen_cell(SESSION_ROW, SESSION_COL + 1) = {static_cast<std::uint8_t>(text[1]), 0x70};
  console.screen_cell(SESSION_ROW, SESSION_COL + 2) = {0xB3, 0x1F};
  const int col = text[0] == ' ' ? SESSION_COL + 1 : SESSION_COL;
  struct stat st;
  for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME})
    if (::fstatat(dir_fd, name, &st, 0) != 0) console.push(key_scan(scan::ENTER));
  for (const KeyEvent& k : keys) console.push(k);
  console.set_cursor(SESSION_ROW, col);
  const ScreenBuffer before = console.cells();
  NoteKey key;
  key.year = static_cast<std::int16_t>(year);
  key.month = static_cast<std::int8_t>(month);
  key.day = static_cast<std::uint8_t>(day);
  SessionResult result;
  try {
    open_day_notes(console, files, grid, key, col, SESSION_ROW);
    result.returned = true;
  } catch (const ScriptExhausted&) {
  }
  result.keys_left = console.keys_left();
  result.screen_restored = console.cells() == before;
  result.cursor_on_day = console.cursor_row() == SESSION_ROW && console.cursor_col() == col;
  result.messages = console.messages;
  return result;
}
