/*
 * Checks the two ways of putting text on the screen. write_text_run leaves its cells drawn and
 * advances the caller's row, so calls can be chained; prompt_and_wait shows its text only while it
 * waits for a key and then puts the bottom row back. The prompt tests therefore look at two
 * moments, the frame recorded at the key wait and the screen after the return. In menu mode a
 * callback owns the screen instead, and nothing is restored.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "console/text_run.hpp"
#include "support/golden.hpp"
#include "support/grid_recorder.hpp"

namespace {

constexpr ScreenCell BACKDROP{'.', 0x1F};

// A bottom row where every cell differs from its neighbours in both bytes.
void fill_bottom_row(Console& console) {
  // Over 80 columns the characters run from 0x21 to 0x70 and the attributes from 0x80 to 0xCF, so
  // neither overflows its byte and a cell restored to the wrong column shows up.
  for (int c = 0; c < SCREEN_COLS; ++c)
    console.screen_cell(24, c) =
        ScreenCell{static_cast<std::uint8_t>(0x21 + c), static_cast<std::uint8_t>(0x80 + c)};
}

TEST(WriteTextRun, WritesLenCellsInRunAttributeAndMovesRowDown) {
  ScriptedConsole console;
  console.fill(BACKDROP);
  int row = 3, col = 70;
  // The row is advanced through the caller's variable, while the column stays for the next line.
  write_text_run(console, "hello", row, col, 5);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 70);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(console.screen_cell(3, 70 + i), (ScreenCell{static_cast<std::uint8_t>("hello"[i]), 0x7F}));
  // Columns 70 to 74 are written, so these are the neighbours on either side.
  EXPECT_EQ(console.screen_cell(3, 69), BACKDROP);
  EXPECT_EQ(console.screen_cell(3, 75), BACKDROP);
}

TEST(WriteTextRun, LengthZeroWritesNothingButStillMovesDown) {
  ScriptedConsole console;
  console.fill(BACKDROP);
  const ScreenBuffer before = console.cells();
  int row = 0, col = 0;
  write_text_run(console, "ignored", row, col, 0);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(console.cells(), before);
}

// The length alone decides how many bytes are read, so the caller's text must hold at least that
// many.
TEST(WriteTextRun, BytesBehindAShortTextAreWrittenAsTheyAre) {
  ScriptedConsole console;
  console.fill(BACKDROP);
  const char text[6] = {'a', 'b', 0, 'c', 0, 0};  // no terminator is looked for
  int row = 7, col = 2;
  write_text_run(console, text, row, col, 6);
  EXPECT_EQ(screen_chars(console, 7, 2, 6), std::string(text, 6));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(console.screen_cell(7, 2 + i).attribute, 0x7F);
}

TEST(WriteTextRun, RepeatedCallsStackLinesAtOneColumn) {
  ScriptedConsole console;
  console.fill(BACKDROP);
  int row = 9, col = 5;
  // Each call leaves row on the next line, so three calls starting at 9 end at 12.
  for (const char* line : {"one", "two", "six"}) write_text_run(console, line, row, col, 3);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(screen_chars(console, 9, 5, 3), "one");
  EXPECT_EQ(screen_chars(console, 10, 5, 3), "two");
  EXPECT_EQ(screen_chars(console, 11, 5, 3), "six");
}

struct PromptCase {
  const char* name;
  KeyEvent key;
  // A signed byte, so scan codes above 127 come out negative: 134 - 256 = -122 for F12.
  std::int8_t result;
};

TEST(PromptAndWait, ShowsPromptWaitsOneKeyAndRestoresBottomRow) {
  const PromptCase cases[] = {
      {"EscIsZero", key_scan(scan::ESC), 0},
      {"Enter", key_scan(scan::ENTER), 28},
      {"Up", key_scan(scan::UP), 72},
      {"LetterByScanCode", key_char('u'), 22},
      {"ScanCodeAbove127IsANegativeByte", key_scan(scan::F12), -122},
  };
  const std::string text = "Enter one of the direction keys or ESC to quit";
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    GridRecorder console;
    console.fill(BACKDROP);
    fill_bottom_row(console);
    const ScreenBuffer before = console.cells();
    // The extra z must stay in the queue; it shows that exactly one key is taken.
    console.push({c.key, key_char('z')});
    // Row and column are one-based here, so 25 and 20 mean row 24, column 19 of the grid.
    EXPECT_EQ(prompt_and_wait(console, PROMPT_MESSAGE_MODE, text.c_str(), 25, 20), c.result);
    EXPECT_EQ(console.keys_read(), 1u);
    EXPECT_EQ(console.cells(), before);
    // While waiting: the prompt from column 19 in white on red, nothing else changed.
    ASSERT_EQ(console.frames.size(), 1u);
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const int i = col - 19;
      const bool in_prompt = i >= 0 && i < static_cast<int>(text.size());
      const ScreenCell want =
          in_prompt ? ScreenCell{static_cast<std::uint8_t>(text[i]), 0x4F} : before[24 * SCREEN_COLS + col];
      EXPECT_EQ(console.frames[0][24 * SCREEN_COLS + col], want) << "column " << col;
    }
    EXPECT_EQ(console.cursor_row(), 24);
    // The cursor rests on the prompt's last character, not behind it, and is not put back with the
    // row: 46 characters from column 19 end at column 64.
    EXPECT_EQ(console.cursor_col(), 19 + static_cast<int>(text.size()) - 1);
  }
}

// The menu mode is the special one; another mode value, here 0x60, falls back to showing the
// prompt.
TEST(PromptAndWait, OtherModeCharactersAlsoShowThePrompt) {
  GridRecorder console;
  console.push(key_scan(scan::ENTER));
  EXPECT_EQ(prompt_and_wait(console, 0x60, "Go", 25, 1), 28);
  EXPECT_EQ(console.frames[0][24 * SCREEN_COLS + 0], (ScreenCell{'G', 0x4F}));
}

TEST(PromptAndWait, EmptyPromptDrawsNothingAndStillWaitsForOneKey) {
  GridRecorder console;
  console.fill(BACKDROP);
  fill_bottom_row(console);
  const ScreenBuffer before = console.cells();
  console.push({key_char('p'), key_char('p')});
  EXPECT_EQ(prompt_and_wait(console, PROMPT_MESSAGE_MODE, "", 25, 10), scan::P);
  EXPECT_EQ(console.keys_read(), 1u);
  // at() throws if no wait was recorded, where an index would read past the end.
  EXPECT_EQ(console.frames.at(0), before);
  EXPECT_EQ(console.cells(), before);
}

// A stand-in for the shell's menu: it owns the whole screen, bottom row
// included, leaves it drawn and answers with the key pressed.
int backdrop_menu(Console& console) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) console.screen_cell(row, col) = ScreenCell{0xB0, 0x1F};
  // Esc is returned as its plain scan code, so the zero expected for it below has to come from
  // prompt_and_wait.
  return console.wait_key().scan;
}

TEST(PromptAndWait, MenuModeRunsTheMenuAndGivesEscAsZero) {
  const PromptCase cases[] = {
      {"Esc", key_scan(scan::ESC), 0},
      {"X", key_char('x'), 45},
      {"Enter", key_scan(scan::ENTER), 28},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    GridRecorder console;
    console.fill(BACKDROP);
    fill_bottom_row(console);
    console.push(c.key);
    EXPECT_EQ(prompt_and_wait(console, PROMPT_MENU_MODE, "never shown", 25, 1, backdrop_menu), c.result);
    // The menu's screen stays as it drew it: the prompt's bottom row is not put back.
    ASSERT_EQ(console.frames.size(), 1u);
    // The frame was taken after the menu had drawn, so equality means nothing was written once the
    // key arrived.
    EXPECT_EQ(console.cells(), console.frames[0]);
    for (int col = 0; col < SCREEN_COLS; ++col)
      EXPECT_EQ(console.screen_cell(24, col), (ScreenCell{0xB0, 0x1F})) << "column " << col;
  }
}

// No key is queued, so any wait would throw instead of returning 0.
TEST(PromptAndWait, MenuModeWithoutAMenuAnswersAsEscAndLeavesTheScreen) {
  GridRecorder console;
  console.fill(BACKDROP);
  const ScreenBuffer before = console.cells();
  EXPECT_EQ(prompt_and_wait(console, PROMPT_MENU_MODE, "never shown", 25, 1), 0);
  EXPECT_EQ(console.keys_read(), 0u);
  EXPECT_EQ(console.cells(), before);
}

}  // namespace
