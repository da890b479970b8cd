/*
 * Turns a stream of bytes into a grid of cells with a state machine that keeps its place between
 * calls. byte() hands each byte to the handler of the current state: ground() prints or acts at
 * once, while the escape states gather bytes in seq_ until a final byte has them interpreted.
 * Recognised input becomes a write, a move, an erase or a changed flag on the screen that
 * alternate_ selects; a sequence not recognised goes whole through reject() into unknown_. The
 * pending wrap ties the drawing code together, since writes set or use it up and moves and erases
 * cancel it.
 */
#include "support/vt_screen.hpp"

#include <algorithm>

namespace {

constexpr char ESC = '\x1b';
constexpr char32_t REPLACEMENT = U'\uFFFD';
// Larger parameters mean nothing here; the cap keeps the arithmetic in range.
constexpr int PARAM_CAP = 99999;

// Picks the length by code point and spreads the bits six to a byte from the low end: U+2592
// becomes E2 96 92. It checks nothing, because utf8_byte() has already turned surrogates and
// values past U+10FFFF into U+FFFD.
void append_utf8(std::string& out, char32_t ch) {
  const auto c = static_cast<unsigned>(ch);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

// alt_ takes its size from main_, so main_ must stay declared before alt_ in the class.
VtScreen::VtScreen(int cols, int rows)
    : cols_(cols),
      rows_(rows),
      main_(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)),
      alt_(main_.size()) {}

// The grid is stored row by row: with 80 columns, row 2, column 3 is index 163. Nothing is checked
// here, so row and col must already be on the screen.
const VtCell& VtScreen::cell(int row, int col) const {
  const std::vector<VtCell>& grid = alternate_ ? alt_ : main_;
  return grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
              static_cast<std::size_t>(col)];
}

VtCell& VtScreen::at(int row, int col) { return const_cast<VtCell&>(cell(row, col)); }

std::string VtScreen::row_text(int row) const {
  std::string text;
  for (int c = 0; c < cols_; ++c) append_utf8(text, cell(row, c).ch);
  return text;
}

// What an erase leaves: a space in the pen's colours (xterm's background colour
// erase), without its bold, blink or reverse.
VtCell VtScreen::blank() const {
  VtCell c;
  c.fg = pen_.fg;
  c.bg = pen_.bg;
  return c;
}

// Nothing is flushed at the end, so a character or sequence cut off here goes on with the next
// call's first byte.
void VtScreen::feed(const char* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) byte(static_cast<unsigned char>(data[i]));
}

void VtScreen::byte(unsigned char b) {
  switch (state_) {
    case State::GROUND:
      ground(b);
      break;
    case State::ESCAPE:
      escape(b);
      break;
    case State::ESCAPE_INTERMEDIATE:
      if (b < 0x20 || b >= 0x7F) {
        // The broken sequence is recorded without this byte, which then counts on its own: an ESC
        // here starts a new sequence.
        reject();
        state_ = State::GROUND;
        ground(b);
        break;
      }
      seq_ += static_cast<char>(b);
      // 0x20 to 0x2F are further intermediates and keep the state; from 0x30 on the byte is final,
      // as the 0 of ESC ( 0 is.
      if (b >= 0x30) {
        state_ = State::GROUND;
        escape_final(b);
      }
      break;
    case State::CSI:
      csi(b);
      break;
    case State::STRING:
      // Strings are collected only to be recorded. seq_[1] is the byte that opened the string,
      // appended by escape() before it entered this state.
      seq_ += static_cast<char>(b);
      if (b == 0x1B) {
        state_ = State::STRING_ESCAPE;
      } else if (b == 0x07 && seq_[1] == ']') {  // BEL ends an OSC, as xterm allows
        reject();
        state_ = State::GROUND;
      }
      break;
    case State::STRING_ESCAPE:
      if (b == '\\') {
        seq_ += static_cast<char>(b);
        reject();
        state_ = State::GROUND;
      } else {
        // Any other ESC cuts the string short and starts a sequence of its own.
        seq_.pop_back();
        reject();
        // reject() has emptied seq_, so the ESC is put back before escape() appends the byte after
        // it.
        seq_ = ESC;
        state_ = State::ESCAPE;
        escape(b);
      }
      break;
  }
}

void VtScreen::ground(unsigned char b) {
  // A byte that cannot continue an open character ends it and is then handled itself: E2 96 41
  // shows U+FFFD and then A.
  if (utf8_need_ != 0) {
    if (is_continuation(b)) {
      utf8_byte(b);
      return;
    }
    utf8_flush_broken();
  }
  if (b >= 0x80) {
    utf8_byte(b);
  } else if (b == 0x1B) {
    seq_ = ESC;
    state_ = State::ESCAPE;
  } else if (b < 0x20 || b == 0x7F) {
    control(b);
  } else {
    put(b);
  }
}

void VtScreen::utf8_byte(unsigned char b) {
  if (utf8_need_ == 0) {
    // C0, C1 and F5 upwards are left out as leads: they could only begin overlong forms or values
    // past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      utf8_need_ = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8_need_ = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8_need_ = 4;
    } else {
      put(REPLACEMENT);  // a stray continuation byte or one no UTF-8 text has
      return;
    }
    utf8_ = static_cast<char>(b);
    return;
  }
  utf8_ += static_cast<char>(b);
  if (utf8_.size() < utf8_need_) return;

  const auto lead = static_cast<unsigned char>(utf8_[0]);
  // The lead byte gives its low 5, 4 or 3 bits and each later byte six more: E2 96 92 goes 0x2,
  // 0x96, 0x2592.
  char32_t ch = lead & (utf8_need_ == 2 ? 0x1F : utf8_need_ == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < utf8_.size(); ++i)
    ch = (ch << 6) | (static_cast<unsigned char>(utf8_[i]) & 0x3F);
  // The least value that needs this many bytes; anything lower is an overlong form, such as E0 80
  // 80 for 0.
  const char32_t least = utf8_need_ == 2 ? 0x80 : utf8_need_ == 3 ? 0x800 : 0x10000;
  const bool bad = ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF);
  if (bad) {
    put(REPLACEMENT);
  } else if (ch <= 0x9F) {
    unknown_.push_back(utf8_);  // a C1 control written as UTF-8
  } else {
    put(ch);
  }
  utf8_.clear();
  utf8_need_ = 0;
}

void VtScreen::utf8_flush_broken() {
  utf8_.clear();
  utf8_need_ = 0;
  put(REPLACEMENT);
}

void VtScreen::control(unsigned char b) {
  switch (b) {
    case '\r':
      move_to(row_, 0);
      break;
    case '\n':
      line_feed();
      break;
    case '\b':
      // While a wrap is pending the cursor still stands in the last column, so on 80 columns this
      // goes from 79 to 78. At column 0 move_to() holds it there.
      move_to(row_, col_ - 1);
      break;
    case 0x0E:  // SO: G1, taken as the line-drawing set
      shift_out_ = true;
      break;
    case 0x0F:  // SI: back to G0
      shift_out_ = false;
      break;
    default:
      unknown_.push_back(std::string(1, static_cast<char>(b)));
      break;
  }
}

void VtScreen::escape(unsigned char b) {
  if (b < 0x20 || b >= 0x7F) {
    reject();
    state_ = State::GROUND;
    ground(b);
    return;
  }
  seq_ += static_cast<char>(b);
  // The introducers are tested before the rest because they lie in the range of final bytes too.
  if (b == '[') {
    state_ = State::CSI;
  } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
    state_ = State::STRING;
  } else if (b < 0x30) {
    state_ = State::ESCAPE_INTERMEDIATE;
  } else {
    state_ = State::GROUND;
    escape_final(b);
  }
}

// The end of an ESC sequence that is not CSI or a string; seq_ holds it whole.
void VtScreen::escape_final(unsigned char b) {
  // Two bytes mean ESC and a final with no intermediate between them.
  if (seq_.size() == 2) {
    switch (b) {
      case '7':
        save_cursor();
        break;
      case '8':
        restore_cursor();
        break;
      case '=':
      case '>':
        break;  // the keypad's application mode: nothing a picture shows
      default:
        reject();
        return;
    }
  } else if (seq_ == "\x1b(0") {
    g0_graphics_ = true;
  } else if (seq_ == "\x1b(B") {
    g0_graphics_ = false;
  } else {
    reject();
    return;
  }
  seq_.clear();
}

void VtScreen::csi(unsigned char b) {
  if (b >= 0x40 && b <= 0x7E) {
    seq_ += static_cast<char>(b);
    state_ = State::GROUND;
    csi_dispatch();
  } else if (b >= 0x20 && b <= 0x3F) {
    seq_ += static_cast<char>(b);
  } else {
    // A control or a non-ASCII byte inside the sequence: it ends there, broken.
    reject();
    state_ = State::GROUND;
    ground(b);
  }
}

void VtScreen::csi_dispatch() {
  const char final = seq_.back();
  // Drops ESC, [ and the final byte: the seven bytes of ESC [6;80H leave 6;80.
  std::string body = seq_.substr(2, seq_.size() - 3);
  char marker = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
    marker = body[0];
    body.erase(0, 1);
  }
  // Parameters as numbers, -1 where one was left empty.
  std::vector<int> p;
  int current = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      // Capping after every digit keeps the next step at 999,999 or less, so a long run of digits
      // cannot overflow an int.
      current = std::min((current < 0 ? 0 : current) * 10 + (c - '0'), PARAM_CAP);
    } else if (c == ';') {
      p.push_back(current);
      current = -1;
    } else {
      reject();  // sub-parameters, intermediates or a marker in the middle
      return;
    }
  }
  // Pushed even when empty, so p has at least one entry and p[0] below is valid. 1;;5 gives 1, -1,
  // 5.
  p.push_back(current);
  // A count or a 1-based position, where 0 means the default as well.
  auto count = [&](std::size_t i) { return i < p.size() && p[i] > 0 ? p[i] : 1; };
  const int mode = p[0] < 0 ? 0 : p[0];

  if (marker == '?' && (final == 'h' || final == 'l')) {
    private_mode(p, final == 'h');
    return;
  }
  if (marker != 0) {
    reject();
    return;
  }
  switch (final) {
    case 'H':
    case 'f':
      // Positions come 1-based: 6;80 is row 5, column 79, and no parameters at all mean the top
      // left corner.
      move_to(count(0) - 1, count(1) - 1);
      break;
    case 'A':
      move_to(row_ - count(0), col_);
      break;
    case 'B':
      move_to(row_ + count(0), col_);
      break;
    case 'C':
      move_to(row_, col_ + count(0));
      break;
    case 'D':
      move_to(row_, col_ - count(0));
      break;
    case 'G':
      move_to(row_, count(0) - 1);
      break;
    case 'd':
      move_to(count(0) - 1, col_);
      break;
    case 'J':
      if (mode != 0 && mode != 2) {
        reject();
        return;
      }
      // Mode 0 takes the rows below the cursor here and the rest of its own row next; mode 2 takes
      // every row. The cursor stays put.
      for (int r = mode == 0 ? row_ + 1 : 0; r < rows_; ++r) erase(r, 0, cols_);
      if (mode == 0) erase(row_, col_, cols_);
      break;
    case 'K':
      if (mode > 2) {
        reject();
        return;
      }
      // Mode 0 runs from the cursor to the end, mode 1 from the start through the cursor's cell,
      // mode 2 over the whole row.
      erase(row_, mode == 0 ? col_ : 0, mode == 1 ? col_ + 1 : cols_);
      break;
    case 'X':
      erase(row_, col_, std::min(cols_, col_ + count(0)));
      break;
    case '@': {
      // Blanks inserted at the cursor; the row's last cells fall off its end.
      const int n = std::min(count(0), cols_ - col_);
      // Works from the right so that each cell is read before it is overwritten. With 80 columns,
      // the cursor at 78 and n = 1, cell 79 takes cell 78, which is then blanked.
      for (int c = cols_ - 1; c >= col_ + n; --c) at(row_, c) = at(row_, c - n);
      erase(row_, col_, col_ + n);
      break;
    }
    case 'b':
      // Repeats go through put(), so they use the present pen and wrap like typed text; = followed
      // by a count of 29 makes 30 in all.
      if (have_last_char_)
        for (int n = count(0); n > 0; --n) put(last_char_);
      break;
    case 'm':
      select_graphic_rendition(p);
      // Returns at once because the callee clears or rejects seq_ itself.
      return;
    case 't':
      // Pushing and popping the window title: nothing a picture shows.
      if (body != "22;0;0" && body != "23;0;0") {
        reject();
        return;
      }
      break;
    default:
      reject();
      return;
  }
  seq_.clear();
}

void VtScreen::private_mode(const std::vector<int>& params, bool set) {
  bool understood = true;
  // Modes take effect one by one, so those known are applied even when another in the list gets
  // the sequence recorded as unknown.
  for (int mode : params) {
    switch (mode) {
      case 1:
        keypad_ = set;
        break;
      case 7:
        autowrap_ = set;
        break;
      case 25:
        cursor_visible_ = set;
        break;
      case 1049:
        // As xterm: save the cursor in this screen's slot, then show a cleared
        // alternate screen; on the way back show the main one and restore.
        if (set) {
          // save_cursor() picks its slot by alternate_, so it must run before the switch; on the
          // way back the flag changes first, so that the main screen's slot is restored.
          save_cursor();
          alternate_ = true;
          std::fill(alt_.begin(), alt_.end(), blank());
          pending_wrap_ = false;
        } else {
          alternate_ = false;
          restore_cursor();
        }
        break;
      default:
        understood = false;
        break;
    }
  }
  if (understood)
    seq_.clear();
  else
    reject();
}

void VtScreen::select_graphic_rendition(const std::vector<int>& params) {
  bool understood = true;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // An empty parameter counts as 0, so a bare CSI m resets the pen. The character set is not
    // part of the pen and stays.
    const int v = params[i] < 0 ? 0 : params[i];
    if (v == 0) {
      pen_ = Pen{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 22) {
      pen_.bold = false;
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 25) {
      pen_.blink = false;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      pen_.fg = v - 90 + 8;
    } else if (v == 39) {
      pen_.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      pen_.bg = v - 100 + 8;
    } else if (v == 49) {
      pen_.bg = -1;
    } else if (v == 38 || v == 48) {
      // Only the 256-colour form; how far another form reaches is not known here.
      if (i + 2 >= params.size() || params[i + 1] != 5 || params[i + 2] < 0 ||
          params[i + 2] > 255) {
        // The break leaves the loop, dropping the remaining parameters; those before it have
        // already changed the pen.
        understood = false;
        break;
      }
      (v == 38 ? pen_.fg : pen_.bg) = params[i + 2];
      // Steps over the 5 and the colour number, leaving the loop's own increment to pass the 38 or
      // 48.
      i += 2;
    } else {
      understood = false;
    }
  }
  if (understood)
    seq_.clear();
  else
    reject();
}

void VtScreen::put(char32_t ch) {
  // The wrap put off by the last column happens now, before the cell is chosen. If autowrap was
  // turned off meanwhile, the character overwrites the last column instead.
  if (pending_wrap_) {
    pending_wrap_ = false;
    if (autowrap_) {
      col_ = 0;
      if (row_ == rows_ - 1)
        scroll_up();
      else
        ++row_;
    }
  }
  VtCell& c = at(row_, col_);
  c.ch = ch;
  c.fg = pen_.fg;
  c.bg = pen_.bg;
  c.bold = pen_.bold;
  c.blink = pen_.blink;
  c.reverse = pen_.reverse;
  c.line_drawing = g0_graphics_ || shift_out_;
  last_char_ = ch;
  have_last_char_ = true;
  // In the last column, wrapping at once moves on now, and scrolls from the bottom right corner;
  // waiting only marks the wrap, so filling that corner scrolls nothing. With autowrap off the
  // cursor stays and the next character overwrites this one.
  if (col_ < cols_ - 1) {
    ++col_;
  } else if (autowrap_ && wrap_at_once_) {
    col_ = 0;
    if (row_ == rows_ - 1)
      scroll_up();
    else
      ++row_;
  } else if (autowrap_) {
    pending_wrap_ = true;
  }
}

// Keeps the column: only a carriage return goes back to column 0.
void VtScreen::line_feed() {
  pending_wrap_ = false;
  if (row_ == rows_ - 1)
    scroll_up();
  else
    ++row_;
}

void VtScreen::scroll_up() {
  std::vector<VtCell>& grid = alternate_ ? alt_ : main_;
  const auto width = static_cast<std::ptrdiff_t>(cols_);
  // Moving forwards over the overlapping range is sound because the destination starts before the
  // source.
  std::move(grid.begin() + width, grid.end(), grid.begin());
  std::fill(grid.end() - width, grid.end(), blank());
  ++scrolls_;
}

void VtScreen::move_to(int row, int col) {
  // std::clamp needs its lower bound no greater than its upper one, so the screen must have at
  // least one row and one column.
  row_ = std::clamp(row, 0, rows_ - 1);
  col_ = std::clamp(col, 0, cols_ - 1);
  pending_wrap_ = false;
}

// Erases columns [from, to) of a row; like every erase in xterm it ends a pending wrap.
void VtScreen::erase(int row, int from, int to) {
  for (int c = from; c < to; ++c) at(row, c) = blank();
  pending_wrap_ = false;
}

void VtScreen::save_cursor() {
  saved_[alternate_ ? 1 : 0] = {row_, col_, pen_, g0_graphics_, shift_out_, pending_wrap_};
}

// A slot never saved homes the cursor with the default pen, as in xterm.
void VtScreen::restore_cursor() {
  const Saved& s = saved_[alternate_ ? 1 : 0];
  move_to(s.row, s.col);
  pen_ = s.pen;
  g0_graphics_ = s.g0_graphics;
  shift_out_ = s.shift_out;
  // Set last, because move_to() clears the flag.
  pending_wrap_ = s.pending_wrap;
}

// Leaves state_ alone; callers that end a sequence early set it themselves.
void VtScreen::reject() {
  unknown_.push_back(seq_);
  seq_.clear();
}
