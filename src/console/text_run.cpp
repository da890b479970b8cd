/*
 * Puts text on the grid through the console's cursor, and runs the prompt or the menu that ends a
 * screen with a single key.
 */
#include "console/text_run.hpp"

#include <array>

#include "console/keys.hpp"

void write_text_run(Console& console, const char* text, int& row, int& col, int len) {
  for (int i = 0; i < len; ++i) {
    console.set_cursor(row, col + i);
    console.write_cell_at_cursor(static_cast<std::uint8_t>(text[i]), RUN_ATTR);
  }
  // Only row moves; col stays, so repeated calls stack runs under each other.
  ++row;
}

std::int8_t prompt_and_wait(Console& console, char mode, const char* text, int row, int col,
                            MenuScreen menu) {
  if (mode == PROMPT_MENU_MODE) {
    if (menu == nullptr) return 0;
    const int choice = menu(console);
    return static_cast<std::int8_t>(choice == scan::ESC ? 0 : choice);
  }
  // Only columns 0-78 of the bottom row are saved; prompts end by column 78.
  constexpr int SAVED = SCREEN_COLS - 1;
  std::array<ScreenCell, SAVED> saved;
  for (int c = 0; c < SAVED; ++c) saved[c] = console.screen_cell(SCREEN_ROWS - 1, c);
  for (int i = 0; text[i] != 0; ++i) {
    // The 1-based position becomes 0-based: row 25, column 1 starts at cell (24, 0).
    console.set_cursor(row - 1, col - 1 + i);
    console.write_cell_at_cursor(static_cast<std::uint8_t>(text[i]), PROMPT_ATTR);
  }
  std::uint8_t key = console.wait_key().scan;
  if (key == scan::ESC) key = 0;
  for (int c = 0; c < SAVED; ++c) console.screen_cell(SCREEN_ROWS - 1, c) = saved[c];
  // Codes above 127 come back negative: F11, 133, returns as -123.
  return static_cast<std::int8_t>(key);
}
