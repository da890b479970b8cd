/*
 * Keeps the grid, cursor and text attribute: cell access through the cursor checks its position
 * first, and clearing fills the grid with the current attribute.
 */
#include "console/console.hpp"

Console::Console() { cells_.fill(ScreenCell{}); }

bool Console::cursor_on_grid() const {
  return cursor_row_ >= 0 && cursor_row_ < SCREEN_ROWS && cursor_col_ >= 0 &&
         cursor_col_ < SCREEN_COLS;
}

void Console::set_cursor(int row, int col) {
  cursor_row_ = row;
  cursor_col_ = col;
}

ScreenCell Console::read_cell_at_cursor() const {
  if (!cursor_on_grid()) return ScreenCell{0x20, 0x00};
  return screen_cell(cursor_row_, cursor_col_);
}

void Console::write_cell_at_cursor(std::uint8_t character, std::uint8_t attribute) {
  if (!cursor_on_grid()) return;
  screen_cell(cursor_row_, cursor_col_) = ScreenCell{character, attribute};
}

void Console::clear_screen() {
  cells_.fill(ScreenCell{0x20, text_attribute_});
  set_cursor(0, 0);
}

void Console::set_background(int colour) {
  // Colour 1 over 0x07 gives 0x17; the mask also drops blink.
  text_attribute_ = static_cast<std::uint8_t>((text_attribute_ & 0x0F) | ((colour & 0x07) << 4));
}

void Console::move_cursor(int col, int row) {
  // Row 25 passes and becomes index 24, the last row.
  if (row < 1 || row > SCREEN_ROWS || col < 1 || col > SCREEN_COLS) return;
  set_cursor(row - 1, col - 1);
}

void Console::take_text_attribute_from_cursor() {
  // Bit 7, blink, is dropped; an off-grid cursor gives 0x00.
  text_attribute_ = static_cast<std::uint8_t>(read_cell_at_cursor().attribute & 0x7F);
}
