#pragma once
// Drives one pager run key by key over a scripted console, and checks the
// cursor against the grid it was drawn from (not against the screen-reading
// routines under test).

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "pages/pager_cursor.hpp"
#include "pages/pager_lines.hpp"
#include "pages/pager_session.hpp"
#include "support/chrono_grid.hpp"
#include "support/golden.hpp"
#include "support/grid_recorder.hpp"

// For runs that never open the note screen: every file operation fails.
class RefusingFileLayer : public FileLayer {
 public:
  int open_existing(const char*, int&) override { return EACCES; }
  int create_new(const char*, int&) override { return EACCES; }
  int read_at(int, std::int64_t, void*, std::size_t, std::size_t& got) override {
    got = 0;
    return EACCES;
  }
  int write_at(int, std::int64_t, const void*, std::size_t) override { return EACCES; }
  int file_size(int, std::int64_t&) override { return EACCES; }
  int sync(int) override { return EACCES; }
  int try_lock(int) override { return EACCES; }
  void close(int) override {}
};

// A scripted console that keeps the screen as it stood at every key awaited.
using RecordingConsole = GridRecorder;

// The bytes of len cells of a recorded screen from (row, col).
inline std::string frame_chars(const ScreenBuffer& frame, int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; ++i)
    s.push_back(static_cast<char>(frame[row * SCREEN_COLS + col + i].character));
  return s;
}

struct PagerHarness {
  ScriptedConsole console;
  RefusingFileLayer files;
  YearGrid grid;
  std::int16_t page_start = 0;
  std::int16_t year;
  PagerSession session;
  bool left = false;
  int result = -1;

  PagerHarness(int shown_year, SystemDate today)
      : console(today),
        grid(chrono_year_grid(shown_year)),
        year(static_cast<std::int16_t>(shown_year)),
        session{console, files, grid, page_start, year} {
    open_pager(session);
    ready_pager_cursor(session);
  }

  // One key on the page, then the cursor made ready for the next, as the key
  // loop does. Keys the pager's prompt should read must be pushed first.
  void press(std::uint8_t scan_code) {
    left = act_on_pager_key(session, scan_code, result);
    if (!left) ready_pager_cursor(session);
  }

  const PagerCursor& cursor() const { return session.cursor; }
};

// Empty when the cursor stands where it must while a key is awaited: on the
// first character of a day number of month cursor_key.month, that month on the
// page shown, in its frame, highlighted alone; otherwise what is wrong.
template <typename... Parts>
std::string describe(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

inline std::string cursor_fault(const PagerHarness& h) {
  const PagerCursor& c = h.cursor();
  const int month = c.cursor_key.month;
  if (month < 0 || month > 11) return describe("cursor month ", month, " outside 0-11");
  if (h.page_start != 0 && h.page_start != 6) return describe("page_start ", h.page_start);
  if (month < h.page_start || month >= h.page_start + 6)
    return describe("cursor month ", month, " not on page ", h.page_start);
  if (screen_chars(h.console, 1, 12, 9) != std::string(PAGER_MONTH_NAMES[h.page_start], 9))
    return describe("the screen does not show page ", h.page_start);
  if (c.cursor_key.year != h.year) return describe("cursor year ", c.cursor_key.year);
  const MonthFrame& frame = MONTH_FRAMES[month % 6];
  if (c.first_col != frame.first_col || c.last_col != frame.last_col ||
      c.scan_limit != frame.scan_limit)
    return describe("frame ", c.first_col, "/", c.last_col, "/", c.scan_limit,
                    " is not month ", month, "'s");
  const std::string at = describe("cursor (", c.cursor_row, ", ", c.cursor_col, ") month ",
                                  month, ": ");
  const int week = c.cursor_row - frame.first_row;
  const int offset = c.cursor_col - frame.first_col;
  if (week < 0 || week > 5 || offset < 1 || offset > 20 || offset % 3 == 0)
    return at + "outside the month's day digits";
  const int cell = 7 * week + offset / 3;
  const char tens = h.grid.rows[month].day_text[2 * cell];
  const char units = h.grid.rows[month].day_text[2 * cell + 1];
  if (units == ' ') return at + "on a cell without a day";
  if (offset % 3 != (tens == ' ' ? 2 : 1)) return at + "not on the day's first character";
  const int digits = tens == ' ' ? 1 : 2;
  for (int i = 0; i < digits; ++i)
    if (h.console.screen_cell(c.cursor_row, c.cursor_col + i).attribute != CURSOR_ATTR)
      return at + describe("digit ", i, " not highlighted");
  int highlighted = 0;
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int col = 0; col < SCREEN_COLS; ++col)
      if (h.console.screen_cell(r, col).attribute == CURSOR_ATTR) ++highlighted;
  if (highlighted != digits) return at + describe(highlighted, " cells highlighted");
  if (h.console.cursor_row() != c.cursor_row || h.console.cursor_col() != c.cursor_col)
    return at + describe("screen cursor at (", h.console.cursor_row(), ", ",
                         h.console.cursor_col(), ")");
  return "";
}
