/*
 * Prices a frame in bytes without sending any to a terminal. load_frame_costs reads the terminal's
 * strings into caps and must return true before full_redraw_bytes is called, because cursor
 * addresses are expanded from there. frame_bytes walks the cells in order, carries a pen so that a
 * colour is paid for only when it changes, and ends with the move to the cursor's cell.
 */
#include "frame_cost.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include "terminal/terminal_colour.hpp"
#include "terminal/terminal_glyphs.hpp"

namespace {

struct Capabilities {
  const char* cup = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  std::size_t sgr0 = 0;
  std::size_t blink = 0;
  std::size_t setaf_len[16] = {};
  std::size_t setab_len[16] = {};
};

Capabilities caps;

const char* capability(const char* name) {
  // tigetstr gives -1 cast to a pointer for a name that is not a string capability, and null for
  // one the terminal lacks; both become null here.
  const char* value = tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::size_t length_of(const char* text) { return text ? std::strlen(text) : 0; }

std::size_t cup_bytes(int row, int col) {
  return length_of(tiparm(caps.cup, row, col));
}

std::size_t utf8_bytes(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

std::size_t glyph_bytes(std::uint8_t byte) {
  return utf8_bytes(choose_glyph(byte, true, true).code_point);
}

// The terminal's current colours and blink, as far as this frame has set them.
struct Pen {
  int foreground = -1;  // -1: unknown
  int background = -1;
  bool blink = false;
};

std::size_t pen_bytes(Pen& pen, std::uint8_t attribute) {
  const TerminalStyle style = style_of_attribute(attribute, ColourDepth::SIXTEEN);
  std::size_t bytes = 0;
  if (pen.blink && !style.blink) {  // blink goes off only with everything else
    bytes += caps.sgr0;
    // The reset drops the colours too, so the pen goes back to unknown and both colours are paid
    // for again below.
    pen = Pen{};
  }
  if (style.blink && !pen.blink) {
    bytes += caps.blink;
    pen.blink = true;
  }
  if (pen.foreground != style.foreground) {
    bytes += caps.setaf_len[style.foreground & 15];
    pen.foreground = style.foreground;
  }
  if (pen.background != style.background) {
    bytes += caps.setab_len[style.background & 15];
    pen.background = style.background;
  }
  return bytes;
}

std::size_t cell_bytes(Pen& pen, const ScreenCell& cell) {
  return pen_bytes(pen, cell.attribute) + glyph_bytes(cell.character);
}

std::size_t frame_bytes(const ScreenBuffer* before, const GridFrame& after) {
  const ScreenBuffer& cells = after.cells;
  // With no earlier screen every cell counts as changed, so the walk is one address for cell 0 and
  // a single run to the end.
  const auto changed = [&](int i) { return before == nullptr || (*before)[i] != cells[i]; };
  Pen pen;
  std::size_t total = 0;
  int at = -1;  // where the terminal's cursor stands, -1 unknown
  for (int i = 0; i < SCREEN_CELLS;) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    if (at != i) {
      const std::size_t jump = cup_bytes(i / SCREEN_COLS, i % SCREEN_COLS);
      if (at >= 0 && at < i) {  // or write the unchanged cells in between again
        // Priced on a copy of the pen, which replaces the real one only if rewriting wins. Against
        // a 6-byte address, three unchanged one-byte cells in the current colours cost 3 and are
        // rewritten.
        Pen bridged = pen;
        std::size_t rewrite = 0;
        for (int k = at; k < i && rewrite < jump; ++k) rewrite += cell_bytes(bridged, cells[k]);
        if (rewrite < jump) {
          total += rewrite;
          pen = bridged;
          at = i;
        }
      }
      if (at != i) total += jump;
    }
    for (; i < SCREEN_CELLS && changed(i); ++i) total += cell_bytes(pen, cells[i]);
    at = i;
  }
  const bool on_grid = after.cursor_row >= 0 && after.cursor_row < SCREEN_ROWS &&
                       after.cursor_col >= 0 && after.cursor_col < SCREEN_COLS;
  if (on_grid && at != after.cursor_row * SCREEN_COLS + after.cursor_col)
    total += cup_bytes(after.cursor_row, after.cursor_col);
  return total;
}

}  // namespace

bool load_frame_costs(const char* term) {
  const int null_fd = ::open("/dev/null", O_WRONLY);
  int error = 0;
  // Passing error makes setupterm return for an unknown terminal; with a null pointer there it
  // would print a message and exit the program.
  const bool loaded = setupterm(term, null_fd, &error) == OK;
  if (null_fd >= 0) ::close(null_fd);
  if (!loaded) return false;
  caps.cup = capability("cup");
  caps.setaf = capability("setaf");
  caps.setab = capability("setab");
  caps.sgr0 = length_of(capability("sgr0"));
  caps.blink = length_of(capability("blink"));
  // A terminal without sgr0 or blink is still accepted, and those count as 0 bytes.
  if (!caps.cup || !caps.setaf || !caps.setab) return false;
  for (int colour = 0; colour < 16; ++colour) {
    caps.setaf_len[colour] = length_of(tiparm(caps.setaf, colour));
    caps.setab_len[colour] = length_of(tiparm(caps.setab, colour));
  }
  return true;
}

std::size_t full_redraw_bytes(const GridFrame& after) { return frame_bytes(nullptr, after); }
