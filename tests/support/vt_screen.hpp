#pragma once
// A small terminal that reads the bytes the terminal backend writes and keeps the
// picture an xterm would show, so a test can check it cell by cell. It knows the
// subset the backend is meant to use: UTF-8 text with xterm's autowrap, CR, LF,
// BS, SO/SI and ESC ( 0 / ESC ( B, cursor moves, inserted blanks, erases with the current
// background, SGR colours and flags, the alternate screen, the cursor save slot
// and a few modes. Every other sequence is kept whole in unknown(), so a test can
// assert that the backend sends nothing the picture does not account for. Each
// code point takes one cell; there are no scroll margins and no tab stops.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One cell: its code point and how it looks. Colours are terminal colour
// numbers, -1 for the terminal's default. line_drawing says the character was
// written while the DEC special graphics set was active; ch then holds the byte
// as sent ('q' for a horizontal line, not U+2500).
struct VtCell {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool line_drawing = false;
  bool operator==(const VtCell&) const = default;
};

class VtScreen {
 public:
  VtScreen(int cols, int rows);

  // Bytes as the terminal would receive them; a UTF-8 character or a sequence
  // may be split over several calls.
  void feed(const char* data, std::size_t len);
  void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }

  // The older terminals' wrap: writing the last column moves the cursor on to
  // the next line at once (and scrolls on the last one) instead of waiting.
  void set_wrap_at_once(bool at_once) { wrap_at_once_ = at_once; }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // A cell of the screen on show (the alternate one while it is on); 0-based.
  const VtCell& cell(int row, int col) const;
  // The characters of a row as UTF-8, trailing blanks included.
  std::string row_text(int row) const;

  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The cursor sits in the last column after writing there; the next character
  // goes to the start of the next line first.
  bool pending_wrap() const { return pending_wrap_; }
  bool autowrap() const { return autowrap_; }
  bool alternate_on() const { return alternate_; }
  // CSI ?1h: the cursor keys send their application sequences (curses' keypad on).
  bool keypad_mode() const { return keypad_; }
  // How many times the whole screen moved up a line (an LF or a wrap on the last row).
  int scrolls() const { return scrolls_; }
  // The raw bytes of every control and sequence the screen does not model, in order.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  struct Pen {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };
  // What ESC 7 and CSI ?1049h keep, one slot per screen as in xterm.
  struct Saved {
    int row = 0;
    int col = 0;
    Pen pen;
    bool g0_graphics = false;
    bool shift_out = false;
    bool pending_wrap = false;
  };
  enum class State { GROUND, ESCAPE, ESCAPE_INTERMEDIATE, CSI, STRING, STRING_ESCAPE };

  void byte(unsigned char b);
  void ground(unsigned char b);
  void escape(unsigned char b);
  void escape_final(unsigned char b);
  void control(unsigned char b);
  void csi(unsigned char b);
  void csi_dispatch();
  void private_mode(const std::vector<int>& params, bool set);
  void select_graphic_rendition(const std::vector<int>& params);
  void utf8_byte(unsigned char b);
  void utf8_flush_broken();

  void put(char32_t ch);
  void line_feed();
  void scroll_up();
  void move_to(int row, int col);
  void erase(int row, int from, int to);
  void save_cursor();
  void restore_cursor();
  void reject();

  VtCell& at(int row, int col);
  VtCell blank() const;

  int cols_;
  int rows_;
  std::vector<VtCell> main_;
  std::vector<VtCell> alt_;
  bool alternate_ = false;

  int row_ = 0;
  int col_ = 0;
  bool pending_wrap_ = false;
  bool wrap_at_once_ = false;
  bool autowrap_ = true;
  bool cursor_visible_ = true;
  bool keypad_ = false;
  Pen pen_;
  bool g0_graphics_ = false;
  bool shift_out_ = false;
  Saved saved_[2];
  char32_t last_char_ = 0;
  bool have_last_char_ = false;
  int scrolls_ = 0;
  std::vector<std::string> unknown_;

  State state_ = State::GROUND;
  std::string seq_;  // the bytes of the sequence being read, ESC first
  // A UTF-8 character being read: its bytes so far and how many it needs.
  std::string utf8_;
  std::size_t utf8_need_ = 0;
};
