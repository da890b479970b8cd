/*
 * Checks the screen model that the other console tests build on: one ScriptedConsole holds the
 * cell grid, the zero-based cursor, the current attribute and a queue of scripted keys, and each
 * test drives it through one route and reads it back through another.
 */
#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "console/text_run.hpp"

TEST(Console, BothWritePathsShareOneBufferAndKeepByteZero) {
  ScriptedConsole console;
  console.set_cursor(3, 7);
  console.write_cell_at_cursor(0x00, 0x30);
  EXPECT_EQ(console.screen_cell(3, 7), (ScreenCell{0x00, 0x30}));
  console.screen_cell(24, 79) = ScreenCell{0xB0, 0xB0};
  console.set_cursor(24, 79);
  EXPECT_EQ(console.read_cell_at_cursor(), (ScreenCell{0xB0, 0xB0}));
}

TEST(Console, ClearScreenUsesTextAttributeAndHomesCursor) {
  ScriptedConsole console;
  console.set_background(1);
  // Background 1 sits in the high four bits and foreground 7 in the low four.
  EXPECT_EQ(console.text_attribute(), 0x17);
  console.set_cursor(5, 5);
  console.clear_screen();
  EXPECT_EQ(console.cursor_row(), 0);
  EXPECT_EQ(console.cursor_col(), 0);
  EXPECT_EQ(console.screen_cell(24, 79), (ScreenCell{0x20, 0x17}));
}

TEST(Console, MoveCursorIsOneBasedAndIgnoresOffScreen) {
  ScriptedConsole console;
  console.move_cursor(1, 15);
  EXPECT_EQ(console.cursor_row(), 14);
  EXPECT_EQ(console.cursor_col(), 0);
  // Column 81 and row 26 are each one past the edge; a refused move leaves both coordinates alone.
  console.move_cursor(81, 3);
  console.move_cursor(3, 26);
  EXPECT_EQ(console.cursor_row(), 14);
  EXPECT_EQ(console.cursor_col(), 0);
}

TEST(Console, OffGridCursorReadsBlankAndWritesNothing) {
  ScriptedConsole console;
  // The whole grid is compared because index 2 * 80 + 80 is also row 3, column 0.
  const ScreenBuffer before = console.cells();
  console.set_cursor(2, 80);
  console.write_cell_at_cursor('X', 0x4F);
  EXPECT_EQ(console.read_cell_at_cursor().character, 0x20);
  EXPECT_EQ(console.cells(), before);
}

TEST(ScriptedConsole, RunningOutOfKeysThrows) {
  ScriptedConsole console;
  console.push(key_char('a'));
  EXPECT_EQ(console.wait_key(), (KeyEvent{scan::A, 'a'}));
  EXPECT_THROW(console.wait_key(), ScriptExhausted);
}
