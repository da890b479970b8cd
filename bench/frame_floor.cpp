/*
 * Computes the bytes of each frame from the lengths of the terminal's strings, sending nothing.
 * FrameFloor::load measures the strings once; FrameFloor::next then prices the changed cells,
 * using move_bytes for cursor moves and pen_change for colours, and records the result as the new
 * picture. Both strings and picture are file-wide, so all FrameFloor objects share one terminal
 * state, and a successful load must come before the first next.
 */
#include "frame_floor.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <string>
#include <unistd.h>

#include "terminal/terminal_colour.hpp"
#include "terminal/terminal_glyphs.hpp"

namespace {

// A missing capability becomes an empty string, so its length of 0 can stand for "none" in the
// tables.
std::string string_of(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? std::string() : value;
}

std::string expanded(const std::string& text, int a, int b = 0) {
  if (text.empty()) return {};
  // tiparm reuses its result buffer, so the text is copied into a string before another call can
  // overwrite it.
  const char* out = tiparm(text.c_str(), a, b);
  return out ? out : "";
}

// The parameters of a plain SGR string ("\x1b[97m" gives "97", "\x1b[m" gives
// "0"), and what else it holds; false when it holds no SGR.
bool split_sgr(const std::string& text, std::string& parameters, std::size_t& other) {
  // The last escape is taken, so anything ahead of it lands in other: "\x1b(B\x1b[m" gives the
  // parameter "0" and 3 other bytes.
  const std::size_t at = text.rfind("\x1b[");
  if (at == std::string::npos || text.size() < at + 3 || text.back() != 'm') return false;
  parameters.assign(text.begin() + static_cast<long>(at) + 2, text.end() - 1);
  if (parameters.empty()) parameters.push_back('0');
  other = at;  // the bytes before it (a character-set switch within a reset)
  return parameters.find_first_not_of("0123456789;:") == std::string::npos;
}

struct Strings {
  std::size_t cup[SCREEN_ROWS][SCREEN_COLS] = {};
  std::size_t home = 0, cr = 0, cub1 = 0, civis = 0, cnorm = 0;
  std::size_t hpa[SCREEN_COLS] = {};  // 0: none
  std::size_t cuf[SCREEN_COLS] = {};
  std::size_t rep[SCREEN_COLS] = {};  // the repeats after the character; 0: none
  // SGR parameter lengths; the reset's other bytes.
  std::size_t fg[16] = {}, bg[16] = {};
  std::size_t reset = 0, reset_other = 0, bold = 0, blink = 0, reverse = 0;
};

Strings strings;

// While known is false the terminal's attributes can't be relied on, and pen_change starts with a
// reset.
struct Pen {
  bool known = false;
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};

std::size_t glyph_bytes(std::uint8_t byte) {
  const char32_t cp = choose_glyph(byte, true, true).code_point;
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

bool ascii(std::uint8_t byte) { return choose_glyph(byte, true, true).code_point < 0x80; }

// One SGR sequence of the given parameter lengths: "ESC [", the parameters with
// ';' between, "m".
std::size_t sgr_bytes(std::size_t parameters, int count) {
  // Lengths 2 and 2 make 3 + 4 + 1 = 8 bytes, as in "\x1b[97;44m".
  return count == 0 ? 0 : 3 + parameters + static_cast<std::size_t>(count - 1);
}

// The cheaper of changing the pen as it stands and resetting it first.
std::size_t pen_change(Pen& pen, std::uint8_t attribute) {
  const TerminalStyle s = style_of_attribute(attribute, ColourDepth::SIXTEEN);
  // Prices one sequence that takes pen p to the wanted style. After a reset p has no attributes
  // and unknown colours, so both colours are added again.
  const auto from = [&](const Pen& p, bool reset) {
    std::size_t len = reset ? strings.reset : 0;
    int count = reset ? 1 : 0;
    const auto add = [&](bool want, std::size_t n) {
      if (want) len += n, ++count;
    };
    add(s.bold && !p.bold, strings.bold);
    add(s.blink && !p.blink, strings.blink);
    add(s.reverse && !p.reverse, strings.reverse);
    add(p.fg != s.foreground, strings.fg[s.foreground & 15]);
    add(p.bg != s.background, strings.bg[s.background & 15]);
    return sgr_bytes(len, count) + (reset ? strings.reset_other : 0);
  };
  // The table has no string that turns a single attribute off, so losing bold, blink or reverse
  // takes a reset.
  const bool must_reset =
      !pen.known || (pen.bold && !s.bold) || (pen.blink && !s.blink) || (pen.reverse && !s.reverse);
  std::size_t bytes = from(Pen{true}, true);
  if (!must_reset) bytes = std::min(bytes, from(pen, false));
  pen = Pen{true, s.foreground, s.background, s.bold, s.blink, s.reverse};
  return bytes;
}

// The cheapest move from cell from (-1: unknown or waiting to wrap) to cell to.
std::size_t move_bytes(int from, int to) {
  const int row = to / SCREEN_COLS, col = to % SCREEN_COLS;
  std::size_t best = strings.cup[row][col];
  if (to == 0 && strings.home) best = std::min(best, strings.home);
  // The moves below are relative to the current row, so they need a known position on the same
  // row.
  if (from < 0 || from / SCREEN_COLS != row) return best;
  const int step = col - from % SCREEN_COLS;
  const auto keep = [&](std::size_t n) {
    if (n) best = std::min(best, n);
  };
  keep(strings.hpa[col]);
  if (step > 0) keep(strings.cuf[step]);
  if (step < 0 && strings.cub1) keep(static_cast<std::size_t>(-step) * strings.cub1);
  if (col == 0) keep(strings.cr);
  // From column 40 to column 2, a 1-byte return and a 4-byte step forward cost 5, where backspaces
  // of one byte would cost 38.
  if (col > 0 && strings.cr && strings.cuf[col]) keep(strings.cr + strings.cuf[col]);
  return best;
}

struct Picture {
  ScreenBuffer cells{};
  bool known = false;
  Pen pen{true};  // the program resets the pen before its first frame
  int cursor = -1;
  bool shown = true;
};

Picture picture;

}  // namespace

bool FrameFloor::load(const char* term) {
  const int null_fd = ::open("/dev/null", O_WRONLY);
  int error = 0;
  const bool loaded = setupterm(term, null_fd, &error) == OK;
  if (null_fd >= 0) ::close(null_fd);
  if (!loaded) return false;
  const std::string cup = string_of("cup"), setaf = string_of("setaf"), setab = string_of("setab");
  if (cup.empty() || setaf.empty() || setab.empty()) return false;
  // Filled locally and published only at the end, so a failed load leaves the earlier strings and
  // picture as they were.
  Strings s;
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) s.cup[r][c] = expanded(cup, r, c).size();
  s.home = string_of("home").size();
  s.cr = string_of("cr").size();
  s.cub1 = string_of("cub1").size();
  s.civis = string_of("civis").size();
  s.cnorm = string_of("cnorm").size();
  const std::string hpa = string_of("hpa"), cuf = string_of("cuf"), rep = string_of("rep");
  const std::size_t cuf1 = string_of("cuf1").size();
  for (int c = 0; c < SCREEN_COLS; ++c) {
    s.hpa[c] = expanded(hpa, c).size();
    if (c > 0) s.cuf[c] = expanded(cuf, c).size();
    // Asks for c + 1 copies, then takes off the first character, which next pays for as an
    // ordinary glyph.
    const std::string repeated = expanded(rep, 'x', c + 1);
    if (c > 0 && !repeated.empty() && repeated[0] == 'x') s.rep[c] = repeated.size() - 1;
  }
  // The single step often has a shorter string of its own, such as "\x1b[C" against "\x1b[1C".
  if (cuf1 && (!s.cuf[1] || cuf1 < s.cuf[1])) s.cuf[1] = cuf1;
  std::string parameters;
  std::size_t other = 0;
  const auto sgr = [&](const std::string& text) {
    return split_sgr(text, parameters, other) ? parameters.size() : 0;
  };
  for (int colour = 0; colour < 16; ++colour) {
    s.fg[colour] = sgr(expanded(setaf, colour));
    s.bg[colour] = sgr(expanded(setab, colour));
  }
  s.bold = sgr(string_of("bold"));
  s.blink = sgr(string_of("blink"));
  s.reverse = sgr(string_of("rev"));
  s.reset = sgr(string_of("sgr0"));
  // Each successful split overwrites other, so sgr0 must be the last string split before this
  // line.
  s.reset_other = other;
  strings = s;
  // Forgetting the picture makes the next frame write every cell.
  picture = Picture{};
  return true;
}

std::size_t FrameFloor::next(const GridFrame& after, bool cursor_shown) {
  const ScreenBuffer& grid = after.cells;
  const auto changed = [&](int i) { return !picture.known || grid[i] != picture.cells[i]; };
  std::size_t total = 0;
  if (!cursor_shown && picture.shown) total += strings.civis;
  int at = picture.cursor;     // the cell the next glyph lands on, -1 unknown
  bool placed = at >= 0;       // the cursor stands there (not waiting to wrap)
  // The cheapest way to cell to: a move, or the cells on the way written again.
  const auto go_to = [&](int to, bool across_rows) {
    // A cursor waiting to wrap is passed as unknown, since a relative move from there can't be
    // counted on. Rewriting can still start at that cell, because the next glyph lands there.
    std::size_t best = move_bytes(placed ? at : -1, to);
    if (at >= 0 && at < to && (across_rows || at / SCREEN_COLS == to / SCREEN_COLS)) {
      // Tried on a copy, so an abandoned rewrite leaves the real pen alone.
      Pen pen = picture.pen;
      std::size_t rewrite = 0;
      for (int k = at; k < to && rewrite < best; ++k)
        rewrite += pen_change(pen, grid[k].attribute) + glyph_bytes(grid[k].character);
      if (rewrite < best) {
        picture.pen = pen;
        best = rewrite;
      }
    }
    total += best;
    at = to;
    placed = true;
  };
  for (int i = 0; i < SCREEN_CELLS;) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    if (at != i) go_to(i, true);
    for (; i < SCREEN_CELLS && changed(i); ++i) {
      total += pen_change(picture.pen, grid[i].attribute) + glyph_bytes(grid[i].character);
      if (ascii(grid[i].character)) {
        int n = 0;
        const int row_end = (i / SCREEN_COLS + 1) * SCREEN_COLS;
        while (i + n + 1 < row_end && changed(i + n + 1) && grid[i + n + 1] == grid[i]) ++n;
        // rep[n] covers the n cells after the one just paid for. If it takes 4 bytes, a run of 4
        // more one-byte cells is written out and a run of 5 is repeated.
        if (n > 0 && strings.rep[n] && strings.rep[n] < static_cast<std::size_t>(n)) {
          total += strings.rep[n];
          i += n;
        }
      }
      // Worked out after i has skipped the repeated cells, so it refers to the last cell written.
      const bool row_end = i % SCREEN_COLS == SCREEN_COLS - 1;
      at = i + 1 < SCREEN_CELLS ? i + 1 : -1;
      placed = !row_end;  // the last column leaves the cursor waiting to wrap
    }
  }
  picture.cells = grid;
  picture.known = true;
  const int target = after.cursor_row * SCREEN_COLS + after.cursor_col;
  if (cursor_shown) {
    // Rewriting may not cross rows here: ending at a row's first cell would leave the cursor
    // waiting at the end of the row above, not on its target.
    if (at != target || !placed) go_to(target, false);
    if (!picture.shown) total += strings.cnorm;
    picture.cursor = target;
  } else {
    // A hidden cursor is not moved to its cell; it stays after the last glyph, and the next frame
    // starts from there unless it was waiting to wrap.
    picture.cursor = placed ? at : -1;
  }
  picture.shown = cursor_shown;
  return total;
}
