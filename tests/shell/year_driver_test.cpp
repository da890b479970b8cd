#include "shell/year_driver.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "support/scratch_dir.hpp"

namespace {

// Which view stood on the screen when a key was awaited.
std::string view_on(const ScreenBuffer& cells) {
  auto text = [&](int row, int col, int len) {
    std::string s;
    for (int i = 0; i < len; ++i)
      s.push_back(static_cast<char>(cells[row * SCREEN_COLS + col + i].character));
    return s;
  };
  // The detail view's month prompt comes up over whatever was on the screen.
  if (text(24, 15, 18) == "Enter Function key") return "detail";
  if (cells[0].character == 0xB0 && text(11, 26, 11) == "Main screen") return "menu";
  // The pager writes the year's digits one cell apart on row 11, and the names
  // of the upper band's months above the days.
  const std::string year = text(11, 36, 7);
  const std::string top = text(0, 0, 3 * SCREEN_COLS);
  const char* half = top.find("JANUARY") != std::string::npos ? " January"
                     : top.find("JULY") != std::string::npos  ? " July"
                                                              : " ?";
  return "pager " + std::string{year[0], year[2], year[4], year[6]} + half;
}

class ViewRecordingConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  KeyEvent wait_key() override {
    views.push_back(view_on(cells()));
    return ScriptedConsole::wait_key();
  }
  std::vector<std::string> views;
};

TEST(YearDriverTest, MenuChoicesDispatch) {
  const KeyEvent esc = key_scan(scan::ESC);
  const KeyEvent pgdn = key_scan(scan::PGDN);
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    int result;
    std::vector<std::string> views;
  } const cases[] = {
      {"X ends with 45", {esc, key_char('x')}, 45, {"pager 2000 January", "menu"}},
      {"M goes back to the start screen with 50",
       {esc, key_char('m')},
       50,
       {"pager 2000 January", "menu"}},
      {"Esc ends with 0", {esc, esc}, 0, {"pager 2000 January", "menu"}},
      {"Enter takes the highlighted Main screen",
       {esc, key_char('\r')},
       50,
       {"pager 2000 January", "menu"}},
      {"U rebuilds and opens the pager again on today's half year",
       {pgdn, esc, key_char('u'), esc, key_char('x')},
       45,
       {"pager 2000 January", "pager 2000 July", "menu", "pager 2000 January", "menu"}},
      {"P opens the detail view, whose menu choice is returned",
       {esc, key_char('p'), esc, key_char('m')},
       50,
       {"pager 2000 January", "menu", "detail", "menu"}},
      {"P then U from the detail view's menu rebuilds and opens the pager",
       {pgdn, esc, key_char('p'), esc, key_char('u'), esc, esc},
       0,
       {"pager 2000 January", "pager 2000 July", "menu", "detail", "menu", "pager 2000 January",
        "menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("perpcal-driver");
    ASSERT_GE(dir.fd(), 0);
    PosixFileLayer files{dir.fd()};
    ViewRecordingConsole console{SystemDate{2024, 15, 3}};
    for (const KeyEvent& key : c.keys) console.push(key);
    EXPECT_EQ(run_year_views(console, files, 2000), c.result);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.views, c.views);
    EXPECT_TRUE(dir.names().empty()) << "no note file was touched";
  }
}

TEST(YearDriverTest, YearOutsideTheRangeIsShownAs1992) {
  for (std::int16_t year : {1984, 2986, 0}) {
    SCOPED_TRACE(year);
    ScratchDir dir("perpcal-driver");
    PosixFileLayer files{dir.fd()};
    ViewRecordingConsole console;
    console.push({key_scan(scan::ESC), key_char('x')});
    EXPECT_EQ(run_year_views(console, files, year), 45);
    ASSERT_FALSE(console.views.empty());
    EXPECT_EQ(console.views.front(), "pager 1992 January");
  }
}

// Running out of keys inside a view ends the run with the exception, and the
// driver holds nothing that would leak or stay open.
TEST(YearDriverTest, EndOfKeysInsideAViewPassesThrough) {
  ScratchDir dir("perpcal-driver");
  PosixFileLayer files{dir.fd()};
  ViewRecordingConsole console;
  console.push({key_scan(scan::ESC), key_char('p')});
  EXPECT_THROW(run_year_views(console, files, 1985), ScriptExhausted);
  EXPECT_EQ(console.views, (std::vector<std::string>{"pager 1985 January", "menu", "detail"}));
}

// The views' build draws nothing but the clears: the screen is left blank in
// the text attribute, whatever stood on it before.
TEST(YearDriverTest, BuildLeavesTheScreenCleared) {
  ScriptedConsole console;
  console.fill(ScreenCell{'X', 0x4E});
  console.set_background(3);
  console.set_cursor(12, 40);
  YearGrid grid;
  build_year_grid(console, 2000, grid);
  for (const ScreenCell& cell : console.cells())
    ASSERT_EQ(cell, (ScreenCell{' ', console.text_attribute()}));
  EXPECT_EQ(console.cursor_row(), 0);
  EXPECT_EQ(console.cursor_col(), 0);
  EXPECT_EQ(console.keys_read(), 0u);
}

}  // namespace
