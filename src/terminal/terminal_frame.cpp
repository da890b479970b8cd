#include "terminal/terminal_frame.hpp"

#include <cctype>
#include <cstring>

#include "text/cp437.hpp"

namespace {

// The cursor address of a cell, expanded; empty when the terminal gives none.
using Address = Capability;

Address address_of(const FrameCapabilities& caps, int row, int col) {
  const bool expands = caps.cup != nullptr && caps.expand_address != nullptr;
  const Address cup = expands ? caps.expand_address(caps.cup, row, col) : Address{};
  if (row == 0 && col == 0 && caps.home.present() && (!cup.present() || cup.len > caps.home.len))
    return caps.home;
  return cup;
}

// Keeps candidate as the move when it is shorter than best.
void keep_shorter(Address& best, const Address& candidate) {
  if (candidate.present() && (!best.present() || candidate.len < best.len)) best = candidate;
}

// Two strings one after the other; missing when either is, or when they do not fit.
Address joined(const Capability& first, const Capability& second) {
  Address both;
  if (!first.present() || !second.present() || first.len + second.len >= CAPABILITY_BYTES)
    return both;
  std::memcpy(both.text, first.text, first.len);
  std::memcpy(both.text + first.len, second.text, second.len);
  both.len = static_cast<std::uint8_t>(first.len + second.len);
  return both;
}

// The shortest move of the cursor to cell to from the cell it stands on (from;
// -1 when unknown, or when it waits to wrap and a relative move would not hold):
// the address, or within the row the column address, backspaces, a carriage
// return, a step forward, or a carriage return and a step forward.
Address move_of(const FrameCapabilities& caps, int from, int to) {
  const int row = to / SCREEN_COLS, col = to % SCREEN_COLS;
  Address best = address_of(caps, row, col);
  if (from < 0 || from / SCREEN_COLS != row) return best;
  const int step = col - from % SCREEN_COLS;
  keep_shorter(best, caps.column[static_cast<std::size_t>(col)]);
  if (step > 0) keep_shorter(best, caps.forward[static_cast<std::size_t>(step)]);
  if (step < 0 && caps.back_one.present() && -step * caps.back_one.len < best.len) {
    Address back;  // shorter than best, so it fits
    for (int k = 0; k < -step; ++k) {
      std::memcpy(back.text + back.len, caps.back_one.text, caps.back_one.len);
      back.len = static_cast<std::uint8_t>(back.len + caps.back_one.len);
    }
    best = back;
  }
  if (col == 0) keep_shorter(best, caps.carriage_return);
  if (col > 0)
    keep_shorter(best, joined(caps.carriage_return, caps.forward[static_cast<std::size_t>(col)]));
  return best;
}

// Bytes gathered before they go out: a move, or a pen change with the glyph
// after it, kept whole so that its length is known before it is chosen.
struct Piece {
  char text[4 * CAPABILITY_BYTES];  // only the first len bytes are ever read
  std::size_t len = 0;
  void add(const char* data, std::size_t n) {
    if (n > sizeof text - len) n = sizeof text - len;  // cannot happen with capabilities
    std::memcpy(text + len, data, n);
    len += n;
  }
  void add(const Capability& capability) { add(capability.text, capability.len); }
};

// The parameters of a plain SGR sequence (ESC [ digits, ';' and ':' m), or
// false for any other string.
bool sgr_parameters(const char* text, std::size_t len, std::size_t& from, std::size_t& to) {
  if (len < 3 || text[0] != '\x1b' || text[1] != '[' || text[len - 1] != 'm') return false;
  for (std::size_t i = 2; i + 1 < len; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != ';' && text[i] != ':')
      return false;
  from = 2;
  to = len - 1;
  return true;
}

// A pen change: every plain SGR sequence among its strings merged into one, so
// that a reset, attributes and both colours cost a single sequence; the other
// strings (a character-set switch within a reset) go out before it as they are.
class PenChange {
 public:
  void add(const Capability& capability) {
    std::size_t start = 0;
    // A string may hold several sequences, as a reset that also ends line drawing.
    while (start < capability.len) {
      std::size_t end = start + 1;
      if (capability.text[start] == '\x1b' && end < capability.len && capability.text[end] == '[') {
        ++end;
        while (end < capability.len && (capability.text[end] < 0x40 || capability.text[end] > 0x7E))
          ++end;
        if (end < capability.len) ++end;
      } else {
        while (end < capability.len && capability.text[end] != '\x1b') ++end;
      }
      add_sequence(capability.text + start, end - start);
      start = end;
    }
  }
  bool empty() const { return other_.len == 0 && sgr_count_ == 0; }
  // The change as it goes out.
  void finish(Piece& out) const {
    out.add(other_.text, other_.len);
    if (sgr_count_ == 1) {
      out.add(first_.text, first_.len);
    } else if (sgr_count_ > 1) {
      out.add("\x1b[", 2);
      out.add(parameters_.text, parameters_.len);
      out.add("m", 1);
    }
  }

 private:
  void add_sequence(const char* text, std::size_t len) {
    std::size_t from = 0, to = 0;
    if (!sgr_parameters(text, len, from, to)) {
      other_.add(text, len);
      return;
    }
    if (sgr_count_ == 0) first_.add(text, len);
    if (sgr_count_ > 0) parameters_.add(";", 1);
    if (to == from) {
      parameters_.add("0", 1);  // an empty parameter list is the reset
    } else {
      parameters_.add(text + from, to - from);
    }
    ++sgr_count_;
  }

  Piece other_, first_, parameters_;
  int sgr_count_ = 0;
};

// The reset to the terminal's own look; the character set is ordinary after it.
void reset_pen(const FrameCapabilities& caps, PenState& pen, PenChange& change) {
  change.add(caps.sgr0);
  const bool line_drawing_left = !caps.sgr0_ends_line_drawing && (pen.line_drawing || !pen.known);
  if (line_drawing_left) change.add(caps.rmacs);
  pen = PenState{};
  pen.known = true;
}

// Takes the pen to a style: attributes that go off take a reset with them, as
// terminals have no single switch for each of them.
void change_pen(const FrameCapabilities& caps, PenState& pen, const TerminalStyle& style,
                PenChange& change) {
  if (!pen.known || (pen.bold && !style.bold) || (pen.blink && !style.blink) ||
      (pen.reverse && !style.reverse))
    reset_pen(caps, pen, change);
  if (style.bold && !pen.bold) change.add(caps.bold);
  if (style.blink && !pen.blink) change.add(caps.blink);
  if (style.reverse && !pen.reverse) change.add(caps.reverse);
  pen.bold = style.bold;
  pen.blink = style.blink;
  pen.reverse = style.reverse;
  if (caps.depth == ColourDepth::NONE) return;
  if (pen.foreground != style.foreground) {
    change.add(caps.foreground[static_cast<std::size_t>(style.foreground & 15)]);
    pen.foreground = style.foreground;
  }
  if (pen.background != style.background) {
    change.add(caps.background[static_cast<std::size_t>(style.background & 15)]);
    pen.background = style.background;
  }
}

// One cell: its look, its character set, its glyph; written when out is given,
// its length either way.
std::size_t emit_cell(const FrameCapabilities& caps, const GlyphTable& glyphs, PenState& pen,
                      ScreenCell cell, FrameOutput* out) {
  const GlyphBytes& glyph = glyphs[cell.character];
  // The pen as it stands, as for most cells of a run: the glyph alone.
  const auto as_it_stands = [&] {
    pen.styled_attribute = cell.attribute;
    if (out != nullptr) out->put(glyph.text, glyph.len);
    return static_cast<std::size_t>(glyph.len);
  };
  if (pen.known && pen.styled_attribute == cell.attribute && pen.line_drawing == glyph.line_drawing)
    return as_it_stands();
  const TerminalStyle style = style_of_attribute(cell.attribute, caps.depth);
  const bool same_colours = caps.depth == ColourDepth::NONE ||
                            (pen.foreground == style.foreground && pen.background == style.background);
  if (pen.known && same_colours && pen.bold == style.bold && pen.blink == style.blink &&
      pen.reverse == style.reverse && pen.line_drawing == glyph.line_drawing)
    return as_it_stands();
  PenChange change;
  change_pen(caps, pen, style, change);
  pen.styled_attribute = cell.attribute;
  Piece bytes;
  if (!change.empty()) change.finish(bytes);
  if (glyph.line_drawing != pen.line_drawing) {
    bytes.add(glyph.line_drawing ? caps.smacs : caps.rmacs);
    pen.line_drawing = glyph.line_drawing;
  }
  bytes.add(glyph.text, glyph.len);
  if (out != nullptr) out->put(bytes.text, bytes.len);
  return bytes.len;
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

// The corner of a terminal that wraps at once and cannot turn its wrap off,
// drawn as curses draws it: written into the cell to its left, then pushed into
// place by a blank inserted there and that cell's own glyph. Leaves the cursor
// on the corner; false when the terminal can do neither.
bool write_corner_by_insert(const FrameCapabilities& caps, const GlyphTable& glyphs,
                            const ScreenBuffer& grid, PenState& pen, FrameOutput& out) {
  const Address left = address_of(caps, SCREEN_ROWS - 1, SCREEN_COLS - 2);
  if (!caps.insert_char.present() || !left.present()) return false;
  out.put(left);
  emit_cell(caps, glyphs, pen, grid[SCREEN_CELLS - 1], &out);
  out.put(left);
  out.put(caps.insert_char);
  emit_cell(caps, glyphs, pen, grid[SCREEN_CELLS - 2], &out);
  return true;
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

void expand_repeats(FrameCapabilities& caps, const char* rep, Expand2 expand) {
  constexpr char MARK = '\x01';  // stands for the character: no rep string holds it
  caps.repeat = {};
  if (rep == nullptr) return;
  for (int n = 1; n < SCREEN_COLS; ++n) {
    const Capability whole = expand(rep, MARK, n + 1);
    if (!whole.present() || whole.text[0] != MARK ||
        std::memchr(whole.text + 1, MARK, whole.len - 1u) != nullptr) {
      caps.repeat = {};
      return;
    }
    Capability& tail = caps.repeat[static_cast<std::size_t>(n)];
    std::memcpy(tail.text, whole.text + 1, whole.len - 1u);
    tail.len = static_cast<std::uint8_t>(whole.len - 1);
  }
}

void finish_capabilities(FrameCapabilities& caps) {
  const bool reset_holds_rmacs =
      caps.sgr0.present() && std::strstr(caps.sgr0.text, caps.rmacs.text) != nullptr;
  caps.sgr0_ends_line_drawing = !caps.rmacs.present() || reset_holds_rmacs;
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
  // Takes the cursor to cell to by the shortest move, or by writing the
  // unchanged cells on the way again when that is shorter (across a row's end
  // only where the terminal's wrap carries it and the cursor need not stand there).
  const auto go_to = [&](int to, bool across_rows) {
    const Address move = move_of(caps, cursor.placed ? cursor.next : -1, to);
    const int from = cursor.next;
    if (from >= 0 && from < to && (across_rows || from / SCREEN_COLS == to / SCREEN_COLS)) {
      PenState trial = picture.pen;
      std::size_t cost = 0;
      for (int k = from; k < to && cost < move.len; ++k)
        cost += emit_cell(caps, glyphs, trial, grid[k], nullptr);
      if (cost < move.len) {
        for (int k = from; k < to; ++k) {
          emit_cell(caps, glyphs, picture.pen, grid[k], &out);
          advance(caps, wraps, k, cursor);
        }
        return;
      }
    }
    out.put(move);
    cursor = {to, true};
  };
  for (int i = 0; i < SCREEN_CELLS;) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    if (cursor.next != i) go_to(i, wraps);
    // The run goes on while the cursor follows it: a row's end on a terminal that
    // does not wrap into the grid's next row sends it back for an address.
    for (; i < SCREEN_CELLS && changed(i) && cursor.next == i; ++i) {
      const bool corner = corner_scrolls && i == SCREEN_CELLS - 1;
      if (corner && !(caps.rmam.present() && caps.smam.present())) {
        // Without a way to insert either, the corner cannot be written without
        // scrolling the screen, and is left as it stands.
        const bool drawn = write_corner_by_insert(caps, glyphs, grid, picture.pen, out);
        picture.cells[i] = grid[i];
        cursor = drawn ? Cursor{i, true} : Cursor{i + 1, false};
        continue;
      }
      if (corner) out.put(caps.rmam);
      emit_cell(caps, glyphs, picture.pen, grid[i], &out);
      if (corner) out.put(caps.smam);
      picture.cells[i] = grid[i];
      // The same ASCII cell again up the row: the terminal repeats it, where
      // that is shorter (never into the corner, which needs its wrap turned off).
      const GlyphBytes& glyph = glyphs[grid[i].character];
      if (glyph.len == 1 && !glyph.line_drawing && static_cast<unsigned char>(glyph.text[0]) < 0x80) {
        int last = (i / SCREEN_COLS + 1) * SCREEN_COLS;
        if (corner_scrolls && last == SCREEN_CELLS) --last;
        int n = 0;
        while (i + n + 1 < last && changed(i + n + 1) && grid[i + n + 1] == grid[i]) ++n;
        const Capability& repeat = caps.repeat[static_cast<std::size_t>(n)];
        if (n > 0 && repeat.present() && repeat.len < n) {
          out.put(repeat);
          for (int k = 1; k <= n; ++k) picture.cells[i + k] = grid[i];
          i += n;
        }
      }
      advance(caps, wraps, i, cursor);
    }
  }
  picture.cells_known = true;

  if (view.cursor_shown) {
    const int target = view.cursor_row * SCREEN_COLS + view.cursor_col;
    if (cursor.next != target || !cursor.placed) go_to(target, false);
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
  if (plain) return;
  PenChange change;
  reset_pen(caps, picture.pen, change);
  Piece bytes;
  change.finish(bytes);
  out.put(bytes.text, bytes.len);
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
