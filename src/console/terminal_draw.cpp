// What the terminal is shown: colour pairs, glyphs, and the changed cells.

#include <climits>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include "console/cp437.hpp"
#include "console/terminal_console.hpp"
#include "console/terminal_size.hpp"

namespace {

// The WACS_ names read a table that curses fills when the screen starts, so this must run after
// that. A null result tells draw_cell to use the glyph's code point instead.
const cchar_t* line_glyph(LineSymbol symbol) {
  switch (symbol) {
    case LineSymbol::HLINE: return WACS_HLINE;
    case LineSymbol::VLINE: return WACS_VLINE;
    case LineSymbol::ULCORNER: return WACS_ULCORNER;
    case LineSymbol::URCORNER: return WACS_URCORNER;
    case LineSymbol::LLCORNER: return WACS_LLCORNER;
    case LineSymbol::LRCORNER: return WACS_LRCORNER;
    case LineSymbol::LTEE: return WACS_LTEE;
    case LineSymbol::RTEE: return WACS_RTEE;
    case LineSymbol::TTEE: return WACS_TTEE;
    case LineSymbol::BTEE: return WACS_BTEE;
    case LineSymbol::PLUS: return WACS_PLUS;
    case LineSymbol::CKBOARD: return WACS_CKBOARD;
    case LineSymbol::BLOCK: return WACS_BLOCK;
    case LineSymbol::DEGREE: return WACS_DEGREE;
    case LineSymbol::PLMINUS: return WACS_PLMINUS;
    case LineSymbol::BULLET: return WACS_BULLET;
    case LineSymbol::DIAMOND: return WACS_DIAMOND;
    case LineSymbol::LARROW: return WACS_LARROW;
    case LineSymbol::RARROW: return WACS_RARROW;
    case LineSymbol::UARROW: return WACS_UARROW;
    case LineSymbol::DARROW: return WACS_DARROW;
    case LineSymbol::PI: return WACS_PI;
    case LineSymbol::LEQUAL: return WACS_LEQUAL;
    case LineSymbol::GEQUAL: return WACS_GEQUAL;
    case LineSymbol::STERLING: return WACS_STERLING;
    case LineSymbol::NONE: break;
  }
  return nullptr;
}

// Appends a terminfo string capability, when the terminal has it.
void append_capability(const char* name, char* out, std::size_t& len, std::size_t size) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr returns null for a capability the terminal lacks and -1 for a name that is not a
  // string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(value);
  // A capability that does not fit is left out whole, since a cut escape sequence would garble the
  // terminal. No terminator is stored, so filling the buffer exactly is fine.
  if (len + n > size) return;
  std::memcpy(out + len, value, n);
  len += n;
}

}  // namespace

void TerminalConsole::prepare_colours() {
  depth_ = ColourDepth::NONE;
  // start_color has to succeed before COLORS and COLOR_PAIRS hold usable values.
  if (!has_colors() || start_color() == ERR) return;
  depth_ = choose_colour_depth(true, COLORS, COLOR_PAIRS);
  if (depth_ == ColourDepth::NONE) return;
  // With 16 colours every cell has a pair of its own, so pair 0 can be the
  // terminal's own colours: outside the grid and the size message look like the
  // rest of the user's terminal, and each update ends with a shorter reset.
  if (depth_ == ColourDepth::SIXTEEN) use_default_colors();
  // Pairs are indexed by terminal colour numbers, as colour_pair_of computes them.
  TerminalStyle style;
  for (int bg = 0; bg < 8; ++bg) {
    style.background = bg;
    // This gives 8 x 16 = 128 combinations with sixteen colours and 8 x 8 = 64 with eight.
    const int foregrounds = depth_ == ColourDepth::SIXTEEN ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
      style.foreground = fg;
      const int pair = colour_pair_of(style, depth_);
      // Pair 0 is curses' default pair and is not set through init_pair; with eight colours it
      // already stands for 7 on 0.
      if (pair != 0)
        init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
  }
}

// Decides once, from the current locale, how each of the 256 cell characters is drawn and what
// each high input byte means. The locale must be set before this runs.
void TerminalConsole::prepare_glyphs() {
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int byte = 0; byte < 256; ++byte) {
    bool shows = utf8;
    if (!utf8) {
      const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(byte));
      std::mbstate_t state{};
      char bytes[MB_LEN_MAX];
      const wchar_t wc = static_cast<wchar_t>(cp);
      // The locale must be able to encode the character, and it must take exactly one column, or
      // the rest of the row would shift.
      shows = std::wcrtomb(bytes, wc, &state) != static_cast<std::size_t>(-1) && wcwidth(wc) == 1;
    }
    glyphs_[byte] = choose_glyph(static_cast<std::uint8_t>(byte), utf8, shows);
  }
  charset_.utf8 = utf8;
  for (int byte = 0x80; byte < 0x100; ++byte) {
    // -1 marks a byte that stands for no character alone. In UTF-8 all of them keep it, because
    // bytes from 0x80 up occur only inside longer sequences.
    charset_.high_bytes[byte - 0x80] = -1;
    if (utf8) continue;
    const char c = static_cast<char>(byte);
    std::mbstate_t state{};
    wchar_t wc = 0;
    // Only a result of 1 is a complete character; an invalid byte or the start of a longer
    // sequence gives a huge value instead. The fresh state keeps one byte from affecting the next.
    if (std::mbrtowc(&wc, &c, 1, &state) == 1) {
      const int cp437 = unicode_to_cp437(static_cast<char32_t>(wc));
      charset_.high_bytes[byte - 0x80] = static_cast<std::int16_t>(cp437);
    }
  }
}

void TerminalConsole::prepare_crash_restore() {
  // Undo in reverse order of set-up: attributes, cursor, alternate screen, then
  // (in the handler) the terminal modes.
  char sequence[RESTORE_SEQUENCE_BYTES];
  std::size_t len = 0;
  append_capability("sgr0", sequence, len, sizeof sequence);
  append_capability("cnorm", sequence, len, sizeof sequence);
  append_capability("rmcup", sequence, len, sizeof sequence);
  // The length goes along because the sequence has no terminating zero.
  arm_crash_restore(STDOUT_FILENO, sequence, len, shell_modes_);
}

void TerminalConsole::show_cursor(bool visible) {
  // The initial -1 equals neither 0 nor 1, so the first call always reaches curs_set.
  if (cursor_visible_ == static_cast<int>(visible)) return;
  curs_set(visible ? 1 : 0);
  cursor_visible_ = visible;
}

void TerminalConsole::draw_cell(int row, int col, ScreenCell cell) {
  const GlyphChoice& glyph = glyphs_[cell.character];
  const TerminalStyle style = style_of_attribute(cell.attribute, depth_);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  const short pair = static_cast<short>(colour_pair_of(style, depth_));
  // Zero-filled with one spare element, so a single code point stored in it is already a
  // terminated string, as setcchar needs.
  wchar_t text[CCHARW_MAX + 1] = {};
  if (const cchar_t* line = line_glyph(glyph.line)) {
    attr_t line_attrs = 0;
    short line_pair = 0;
    // Only the text and attributes of the line symbol are used; its pair is dropped so that the
    // cell keeps its own colours.
    getcchar(line, text, &line_attrs, &line_pair, nullptr);
    attrs |= line_attrs;  // the line-drawing set's own attribute
  } else {
    text[0] = static_cast<wchar_t>(glyph.code_point);
  }
  cchar_t out;
  setcchar(&out, text, attrs, pair, nullptr);
  // The bottom-right cell reports an error (the cursor cannot advance) but is drawn.
  mvwadd_wch(stdscr, row, col, &out);
}

void TerminalConsole::draw_size_message() {
  // While the flag stands, further calls leave the message as it is.
  if (message_shown_) return;
  werase(stdscr);
  const SizeMessage message = size_message(cols_, rows_);
  mvwaddnstr(stdscr, message.row, message.col, message.text, message.length);
  show_cursor(false);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  message_shown_ = true;
  // The message has overwritten the grid, so shown_ no longer describes the terminal and the next
  // grid drawing must send every cell.
  shown_valid_ = false;
}

void TerminalConsole::present() {
  if (!fits_) {
    draw_size_message();
    return;
  }
  if (repaint_) {
    werase(stdscr);
    // Makes the next doupdate repaint the whole terminal instead of trusting what curses believes
    // is there.
    clearok(curscr, TRUE);
    shown_valid_ = false;
    repaint_ = false;
  }
  const ScreenBuffer& grid = cells();
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    if (shown_valid_ && grid[i] == shown_[i]) continue;
    // The index runs row by row: with 80 columns, cell 165 is row 2, column 5.
    draw_cell(i / SCREEN_COLS, i % SCREEN_COLS, grid[i]);
    shown_[i] = grid[i];
  }
  shown_valid_ = true;
  const bool on_grid = cursor_on_grid();
  // Comes after the drawing because each drawn cell moves the curses cursor.
  if (on_grid) wmove(stdscr, cursor_row(), cursor_col());
  show_cursor(on_grid);
  wnoutrefresh(stdscr);
  doupdate();
}
