/*
 * Tests the main menu through scripted keys: the code it returns for a choice, and the screen it
 * shows while waiting. Result tests push a full key list and let the menu return. Highlight tests
 * let the keys run out instead, so that ScriptExhausted stops the menu at its wait and the screen
 * can be compared cell by cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "shell/main_menu.hpp"
#include "support/golden.hpp"

namespace {

// The four items stand on rows 11 to 14, each 28 cells wide in columns 26 to 53.
constexpr int FIRST_ITEM_ROW = 11;
constexpr int ITEM_COL = 26;
constexpr int ITEM_CHARS = 28;

struct ChoiceCase {
  const char* name;
  std::vector<KeyEvent> keys;
  int result;
};

TEST(MainMenu, ReturnsTheChosenScanCode) {
  const KeyEvent up = key_scan(scan::UP), down = key_scan(scan::DOWN),
                 enter = key_scan(scan::ENTER);
  // The items return 50, 22, 25 and 45 from top to bottom. Down wraps, so a fourth press is back
  // on 50, but Up stops at the first item. Letters choose directly in either case, wherever the
  // highlight is.
  const ChoiceCase cases[] = {
      {"EnterAtOnceIsMainScreen", {enter}, 50},
      {"DownDownEnterIsOneMonth", {down, down, enter}, 25},
      {"DownThreeTimesIsExit", {down, down, down, enter}, 45},
      {"DownFourTimesWrapsToMainScreen", {down, down, down, down, enter}, 50},
      {"UpOnFirstItemStaysThere", {up, enter}, 50},
      {"UpMovesBack", {down, down, up, enter}, 22},
      {"SmallXWhateverIsHighlighted", {down, down, key_char('x')}, 45},
      {"CapitalX", {key_char('X')}, 45},
      {"LetterMIgnoresHighlight", {down, down, down, key_char('m')}, 50},
      {"LetterU", {key_char('u')}, 22},
      {"LetterP", {key_char('P')}, 25},
      {"EscIsOne", {down, key_scan(scan::ESC)}, 1},
      {"OtherKeysAreIgnored",
       {key_char('a'), key_char('q'), key_scan(scan::F1), key_scan(scan::SPACE),
        key_scan(scan::LEFT), key_scan(scan::PGDN), down, enter},
       22},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    for (const KeyEvent& key : c.keys) console.push(key);
    EXPECT_EQ(run_main_menu(console), c.result);
    // A menu that returned before the last key would leave some behind.
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

struct HighlightCase {
  const char* name;
  std::vector<KeyEvent> keys;
  int highlighted;
};

// Runs the menu until its keys run out and returns the screen it waits on.
ScreenBuffer menu_waiting_after(const std::vector<KeyEvent>& keys, ScriptedConsole& console) {
  for (const KeyEvent& key : keys) console.push(key);
  // The console belongs to the caller, so its cursor can still be checked after the throw.
  EXPECT_THROW(run_main_menu(console), ScriptExhausted);
  return console.cells();
}

TEST(MainMenu, HighlightsOneItemAndKeepsTheBoxIntact) {
  const KeyEvent up = key_scan(scan::UP), down = key_scan(scan::DOWN);
  ScriptedConsole first;
  // The untouched menu is the reference for every character and for all attributes outside the
  // items.
  const ScreenBuffer start = menu_waiting_after({}, first);
  const HighlightCase cases[] = {
      {"Start", {}, 0},
      {"Down", {down}, 1},
      {"DownThreeTimes", {down, down, down}, 3},
      {"DownFourTimesWraps", {down, down, down, down}, 0},
      {"UpOnFirstItem", {up, up}, 0},
      {"DownDownUp", {down, down, up}, 1},
      {"OtherKeysChangeNothing", {down, key_char('a'), key_scan(scan::F1), key_scan(scan::TAB)}, 1},
  };
  for (const HighlightCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    console.fill(ScreenCell{'?', 0x4F});  // the menu draws every cell
    const ScreenBuffer shown = menu_waiting_after(c.keys, console);
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      for (int col = 0; col < SCREEN_COLS; ++col) {
        ScreenCell want = start[r * SCREEN_COLS + col];
        // Row 12 gives item 1; rows outside 0 to 3 keep the reference cell unchanged.
        const int item = r - FIRST_ITEM_ROW;
        if (item >= 0 && item < 4 && col >= ITEM_COL && col < ITEM_COL + ITEM_CHARS)
          want.attribute = item == c.highlighted ? 0x60 : 0x70;
        // Stops the test at the first wrong cell instead of reporting a whole screen of them.
        ASSERT_EQ(shown[r * SCREEN_COLS + col], want) << "row " << r << " column " << col;
      }
    }
    EXPECT_EQ(console.cursor_row(), FIRST_ITEM_ROW + c.highlighted);
    EXPECT_EQ(console.cursor_col(), 52);
  }
}

TEST(MainMenu, EachCallStartsOnTheFirstItem) {
  ScriptedConsole console;
  // The first call ends with the highlight on the third item. Had it been kept, Enter in the
  // second call would return 25 and not 50.
  console.push({key_scan(scan::DOWN), key_scan(scan::DOWN), key_scan(scan::ESC),
                key_scan(scan::ENTER)});
  EXPECT_EQ(run_main_menu(console), 1);
  EXPECT_EQ(run_main_menu(console), 50);
}

TEST(MainMenu, Golden) {
  ScriptedConsole console;
  console.push(key_scan(scan::ENTER));
  ASSERT_EQ(run_main_menu(console), 50);
  // Row 14 is the fourth item, and its text fills all 28 cells. The menu is still on the screen
  // after the choice, so it can be compared once the call has returned.
  EXPECT_EQ(screen_chars(console, 14, 26, 28), "Exit Program immediately (X)");
  EXPECT_TRUE(matches_golden(console, "main_menu.golden"));
}

}  // namespace
