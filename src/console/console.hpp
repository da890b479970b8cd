#pragma once
// The text console: one 80x25 grid of character/attribute cells, a cursor and a
// keyboard. Screens talk only to this interface; the backends (a real terminal,
// a scripted one for tests) supply the keys and the date, and the terminal
// backend shows the grid whenever a key is awaited.

#include <array>
#include <cstdint>

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLS = 80;
inline constexpr int SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLS;

// One cell: a code page 437 character byte, then its attribute byte
// (high nibble background, low nibble foreground, bit 7 blink).
struct ScreenCell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// A key as a PC keyboard delivers it: decisions use the scan code.
struct KeyEvent {
  std::uint8_t scan = 0;
  std::uint8_t ascii = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Today: year, day of the month (1-31), month (1-12), in this order.
struct SystemDate {
  std::int16_t year = 0;
  std::uint8_t day = 0;
  std::uint8_t month = 0;
};

// Shift-state bit that says NumLock is on.
inline constexpr std::uint8_t SHIFT_NUMLOCK = 0x20;

using ScreenBuffer = std::array<ScreenCell, SCREEN_CELLS>;

class Console {
 public:
  Console();
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Moves the cursor to (row, col), 0-based; the next cell read or write acts there.
  // A position off the grid is kept, but reads there see a blank and writes do nothing.
  void set_cursor(int row, int col);
  // The character and attribute under the cursor, exactly as last written.
  ScreenCell read_cell_at_cursor() const;
  // Sets the cell under the cursor; the cursor stays.
  void write_cell_at_cursor(std::uint8_t character, std::uint8_t attribute);
  // Direct access to cell (row, col); row and col must be on the grid.
  ScreenCell& screen_cell(int row, int col) { return cells_[row * SCREEN_COLS + col]; }
  const ScreenCell& screen_cell(int row, int col) const { return cells_[row * SCREEN_COLS + col]; }
  // Blocks until a key is pressed; the grid is shown first.
  virtual KeyEvent wait_key() = 0;
  // The shift-state byte; SHIFT_NUMLOCK set while NumLock is on.
  virtual std::uint8_t read_shift_flags() = 0;
  // Every cell blank in the current text attribute; cursor at (0, 0).
  void clear_screen();
  // Sets the background nibble (0-7) of the text attribute; foreground unchanged.
  void set_background(int colour);
  // Cursor to (row - 1, col - 1), 1-based; a position off the grid is ignored.
  void move_cursor(int col, int row);
  // Today's date in local time.
  virtual SystemDate get_system_date() = 0;

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  std::uint8_t text_attribute() const { return text_attribute_; }
  const ScreenBuffer& cells() const { return cells_; }

 protected:
  // Backends call this once the grid holds what the screen showed at start.
  void take_text_attribute_from_cursor();
  // True while the cursor names a cell of the grid.
  bool cursor_on_grid() const;

 private:
  ScreenBuffer cells_{};
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::uint8_t text_attribute_ = 0x07;
};
