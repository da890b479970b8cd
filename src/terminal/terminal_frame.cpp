#include "terminal/terminal_frame.hpp"

#include <cctype>
#include <cstring>
#include <ncursesw/curses.h>

#include "text/cp437.hpp"

namespace {

// The cursor address of a cell, expanded; empty when the terminal gives none.
using Address = Capability;

Address address_of(const FrameCapabilities& caps, int row, int col) {
  const Address cup = capability_from(caps.cup ? tiparm(caps.cup, row, col) : nullptr);
  if (row == 0 && col == 0 && caps.home.present() && (!cup.present() || cup.len > caps.home.len))
    return caps.home;
  return cup;
}

// Writes capability when out is given; its length either way.
std::size_t emit(const Capability& capability, FrameOutput* out) {
  if (out != nullptr) out->put(capability);
  return capability.len;
}

// The reset to the terminal's own look; the character set is ordinary after it.
std::size_t reset_pen(const FrameCapabilities& caps, PenState& pen, FrameOutput* out) {
  std::size_t bytes = emit(caps.sgr0, out);
  const bool line_drawing_left = !caps.sgr0_ends_line_drawing && (pen.line_drawing || !pen.known);
  if (line_drawing_left) bytes += emit(caps.rmacs, out);
  pen = PenState{};
  pen.known = true;
  return bytes;
}

// Takes the pen to a style: attributes that go off take a reset with them, as
// terminals have no single switch for each of them.
std::size_t change_pen(const FrameCapabilities& caps, PenState& pen, const TerminalStyle& style,
                       FrameOutput* out) {
  std::size_t bytes = 0;
  if (!pen.known || (pen.bold && !style.bold) || (pen.blink && !style.blink) ||
      (pen.reverse && !style.reverse))
    bytes += reset_pen(caps, pen, out);
  if (style.bold && !pen.bold) bytes += emit(caps.bold, out);
  if (style.blink && !pen.blink) bytes += emit(caps.blink, out);
  if (style.reverse && !pen.reverse) bytes += emit(caps.reverse, out);
  pen.bold = style.bold;
  pen.blink = style.blink;
  pen.reverse = style.reverse;
  if (caps.depth == ColourDepth::NONE) return bytes;
  if (pen.foreground != style.foreground) {
    bytes += emit(caps.foreground[static_cast<std::size_t>(style.foreground & 15)], out);
    pen.foreground = style.foreground;
  }
  if (pen.background != style.background) {
    bytes += emit(caps.background[static_cast<std::size_t>(style.background & 15)], out);
    pen.background = style.background;
  }
  return bytes;
}

// One cell: its look, its character set, its glyph.
std::size_t emit_cell(const FrameCapabilities& caps, const GlyphTable& glyphs, PenState& pen,
                      ScreenCell cell, FrameOutput* out) {
  std::size_t bytes = change_pen(caps, pen, style_of_attribute(cell.attribute, caps.depth), out);
  const GlyphBytes& glyph = glyphs[cell.character];
  if (glyph.line_drawing != pen.line_drawing) {
    bytes += emit(glyph.line_drawing ? caps.smacs : caps.rmacs, out);
    pen.line_drawing = glyph.line_drawing;
  }
  if (out != nullptr) out->put(glyph.text, glyph.len);
  return bytes + glyph.len;
}

// Where the terminal's cursor is while the frame is written.
struct Cursor {
  int next = -1;          // the cell the next glyph lands on, -1 unknown
  bool placed = false;    // the cursor really stands on next (not waiting to wrap)
};

// The cursor after a glyph in cell i.
void advance(const FrameCapabilities& caps, bool wraps, int i, Cursor& cursor) {
  if (i % SCREEN_COLS != SCREEN_COLS - 1) {
    cursor = {i + 1, true};
  } else if (wraps && i + 1 < SCREEN_CELLS) {
    cursor = {i + 1, !caps.wrap_waits};
  } else {
    cursor = {};
  }
}

}  // namespace

GlyphBytes utf8_glyph(char32_t cp) {
  GlyphBytes out;
  char bytes[4];
  const int len = encode_utf8(cp, bytes);
  if (len <= 0 || len > static_cast<int>(sizeof out.text)) return out;
  std::memcpy(out.text, bytes, static_cast<std::size_t>(len));
  out.len = static_cast<std::uint8_t>(len);
  return out;
}

bool without_padding(const char* text, char* out, std::size_t size, std::size_t& len) {
  len = 0;
  for (const char* p = text; *p != '\0';) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.') ++end;
      const bool delay = end > p + 2;
      while (*end == '*' || *end == '/') ++end;
      if (delay && *end == '>') {
        p = end + 1;
        continue;
      }
    }
    if (len == size) return false;
    out[len++] = *p++;
  }
  return true;
}

Capability capability_from(const char* text) {
  Capability capability;
  std::size_t len = 0;
  // One byte is kept for the terminating zero, so the text can be searched.
  if (text == nullptr || !without_padding(text, capability.text, CAPABILITY_BYTES - 1, len))
    return Capability{};
  capability.len = static_cast<std::uint8_t>(len);
  return capability;
}

void finish_capabilities(FrameCapabilities& caps) {
  const bool reset_holds_rmacs =
      caps.sgr0.present() && std::strstr(caps.sgr0.text, caps.rmacs.text) != nullptr;
  caps.sgr0_ends_line_drawing = !caps.rmacs.present() || reset_holds_rmacs;
  if (caps.cup != nullptr) tiparm(caps.cup, 0, 0);
}

void FrameOutput::put(const char* data, std::size_t len) {
  total_ += len;
  if (len > buffer_.size() - len_) flush();
  if (len > buffer_.size()) {
    sink_(context_, data, len);
    return;
  }
  std::memcpy(buffer_.data() + len_, data, len);
  len_ += len;
}

void FrameOutput::flush() {
  if (len_ == 0) return;
  sink_(context_, buffer_.data(), len_);
  len_ = 0;
}

void write_frame(const FrameCapabilities& caps, const GlyphTable& glyphs, const ScreenBuffer& grid,
                 const FrameView& view, TerminalPicture& picture, FrameOutput& out) {
  // The terminal's own wrap carries a run from one row to the next only when the
  // grid's rows are the terminal's; and the grid's last cell is the terminal's
  // corner, where a terminal that wraps at once would scroll.
  const bool full_width = view.terminal_cols == SCREEN_COLS;
  const bool wraps = caps.auto_margins && full_width;
  const bool corner_scrolls =
      full_width && view.terminal_rows == SCREEN_ROWS && caps.auto_margins && !caps.wrap_waits;
  const bool every_cell = !picture.cells_known;
  const auto changed = [&](int i) { return every_cell || grid[i] != picture.cells[i]; };

  if (!view.cursor_shown && picture.cursor_showing != 0 && caps.civis.present()) {
    out.put(caps.civis);
    picture.cursor_showing = 0;
  }
  Cursor cursor{picture.cursor, picture.cursor >= 0};
  for (int i = 0; i < SCREEN_CELLS;) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    if (cursor.next != i) {
      const Address jump = address_of(caps, i / SCREEN_COLS, i % SCREEN_COLS);
      bool bridged = false;
      const int from = cursor.next;
      if (from >= 0 && from < i && (wraps || from / SCREEN_COLS == i / SCREEN_COLS)) {
        // Writing the unchanged cells again may be shorter than the address.
        PenState trial = picture.pen;
        std::size_t cost = 0;
        for (int k = from; k < i && cost < jump.len; ++k)
          cost += emit_cell(caps, glyphs, trial, grid[k], nullptr);
        if (cost < jump.len) {
          for (int k = from; k < i; ++k) {
            emit_cell(caps, glyphs, picture.pen, grid[k], &out);
            advance(caps, wraps, k, cursor);
          }
          bridged = true;
        }
      }
      if (!bridged) {
        out.put(jump);
        cursor = {i, true};
      }
    }
    // The run goes on while the cursor follows it: a row's end on a terminal that
    // does not wrap into the grid's next row sends it back for an address.
    for (; i < SCREEN_CELLS && changed(i) && cursor.next == i; ++i) {
      const bool corner = corner_scrolls && i == SCREEN_CELLS - 1;
      if (corner && !(caps.rmam.present() && caps.smam.present())) {
        picture.cells[i] = grid[i];  // cannot be written without scrolling the screen
        cursor = {i + 1, false};
        continue;
      }
      if (corner) out.put(caps.rmam);
      emit_cell(caps, glyphs, picture.pen, grid[i], &out);
      if (corner) out.put(caps.smam);
      picture.cells[i] = grid[i];
      advance(caps, wraps, i, cursor);
    }
  }
  picture.cells_known = true;

  if (view.cursor_shown) {
    const int target = view.cursor_row * SCREEN_COLS + view.cursor_col;
    if (cursor.next != target || !cursor.placed) {
      out.put(address_of(caps, view.cursor_row, view.cursor_col));
    }
    picture.cursor = target;
    if (picture.cursor_showing != 1 && caps.cnorm.present()) {
      out.put(caps.cnorm);
      picture.cursor_showing = 1;
    }
  } else {
    picture.cursor = cursor.placed ? cursor.next : -1;
  }
}

void write_plain_pen(const FrameCapabilities& caps, TerminalPicture& picture, FrameOutput& out) {
  const PenState& pen = picture.pen;
  const bool plain = pen.known && pen.foreground < 0 && pen.background < 0 && !pen.bold &&
                     !pen.blink && !pen.reverse && !pen.line_drawing;
  if (!plain) reset_pen(caps, picture.pen, &out);
}

void write_clear(const FrameCapabilities& caps, TerminalPicture& picture, FrameOutput& out) {
  write_plain_pen(caps, picture, out);
  out.put(caps.clear);
  picture.cells_known = false;
  picture.cursor = caps.clear.present() ? 0 : -1;  // clearing homes the cursor
}

void write_plain_text(const FrameCapabilities& caps, int row, int col, const char* text,
                      std::size_t len, TerminalPicture& picture, FrameOutput& out) {
  write_plain_pen(caps, picture, out);
  out.put(address_of(caps, row, col));
  out.put(text, len);
  if (picture.cursor_showing != 0 && caps.civis.present()) {
    out.put(caps.civis);
    picture.cursor_showing = 0;
  }
  picture.cells_known = false;
  picture.cursor = -1;
}

void write_release(const FrameCapabilities& caps, int terminal_rows, TerminalPicture& picture,
                   FrameOutput& out) {
  write_plain_pen(caps, picture, out);
  if (picture.cursor_showing != 1 && caps.cnorm.present()) {
    out.put(caps.cnorm);
    picture.cursor_showing = 1;
  }
  out.put(address_of(caps, terminal_rows > 0 ? terminal_rows - 1 : 0, 0));
  picture.cursor = -1;
  picture.cells_known = false;
}
