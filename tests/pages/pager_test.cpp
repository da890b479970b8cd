// The pager as its caller sees it: the page it draws, the result it hands back,
// what it leaves in the grid and in page_start.

#include "pages/pager.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "calendar/year_build.hpp"
#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "pages/pager_harness.hpp"

namespace {

// Each test scripts a pager run against a recording console and a calendar grid held in one
// PagerRun, then inspects what the run left behind. An empty or unfinished script stops the pager
// at a key wait, so the page just drawn can be examined; a script that ends the pager lets the
// returned code be checked too. Screen checks read either the final cells or the recorded frames,
// and the grid and page_start are read back after the call.
constexpr std::uint8_t BLUE_BLANK_ATTR = 0x17;  // the scripted console's text attribute on blue

struct PagerRun {
  // The grid is built from the parameter, not from the member of the same name, which is
  // initialised later because it is declared after grid.
  explicit PagerRun(SystemDate today, int year = 1991)
      : console(today), grid(chrono_year_grid(year)), year(static_cast<std::int16_t>(year)) {}

  // Runs the pager over keys; false when it was still waiting as the keys ran out.
  bool run(const std::vector<std::uint8_t>& keys) {
    for (std::uint8_t k : keys) console.push(key_scan(k));
    // Running out of keys is an expected outcome: the exception unwinds out of the pager, while
    // the console, grid and page_start keep what was done up to that point.
    try {
      result = show_three_month_pages(console, files, grid, page_start, year);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  RecordingConsole console;
  RefusingFileLayer files;
  YearGrid grid;
  std::int16_t year;
  std::int16_t page_start = 0;
  // Stays -1 when the pager did not return, so it means something only after run() gave true.
  int result = -1;
};

TEST(Pager, FirstHalfOf1991MatchesGolden) {
  // The date is given as year, day, month: this is 15 March 1991.
  PagerRun run({1991, 15, 3});
  ASSERT_FALSE(run.run({}));
  EXPECT_TRUE(matches_golden(run.console, "pager_1991_jan_jun.golden"));
}

TEST(Pager, DrawsTheSteppedYearGridLikeTheReference) {
  PagerRun run({1991, 15, 3});
  // Overwrites the grid the constructor filled, so both ways of building the year must lead to the
  // same golden page.
  build_year_grid(1991, run.grid);
  ASSERT_FALSE(run.run({}));
  EXPECT_TRUE(matches_golden(run.console, "pager_1991_jan_jun.golden"));
}

TEST(Pager, PageCellsWhereTheLayoutPutsThem) {
  PagerRun run({1991, 15, 3});
  ASSERT_FALSE(run.run({}));
  struct Cell {
    const char* name;
    int row, col;
    const char* text;  // "" stands for one zero byte
    std::uint8_t attr;
  };
  // Week rows follow from the weekday of the 1st: 1 March is a Friday in row 4, so the 8th falls
  // in row 5 and the 15th in row 6. June starts on a Saturday in row 16, which pushes Sunday the
  // 30th down to row 21.
  const Cell cells[] = {
      {"January's name", 1, 12, " JANUARY ", PLAIN_DAY_ATTR},
      {"name row before the names", 1, 0, "            ", PLAIN_DAY_ATTR},
      {"name row ends at column 77", 1, 77, " ", PLAIN_DAY_ATTR},
      {"nothing written in columns 78-79", 1, 78, "  ", BLUE_BLANK_ATTR},
      {"left header", 2, 5, " S  M  T  W  T  F  S", PLAIN_DAY_ATTR},
      {"header zero byte after the left slot", 2, 25, "", PLAIN_DAY_ATTR},
      {"1 January, a Tuesday", 4, 12, " 1", PLAIN_DAY_ATTR},
      {"gap between left and middle", 4, 26, "   ", BLUE_BLANK_ATTR},
      {"gap between middle and right", 4, 50, "    ", BLUE_BLANK_ATTR},
      {"1 March, a Friday", 4, 69, "  1", PLAIN_DAY_ATTR},
      {"the cursor on 15 March", 6, 70, "15", CURSOR_ATTR},
      {"between the bands", 10, 5, "   ", BLUE_BLANK_ATTR},
      {"year digits", 11, 36, "1", PLAIN_DAY_ATTR},
      {"year digits", 11, 38, "9", PLAIN_DAY_ATTR},
      {"year digits", 11, 40, "9", PLAIN_DAY_ATTR},
      {"year digits", 11, 42, "1", PLAIN_DAY_ATTR},
      {"between the year digits", 11, 37, " ", BLUE_BLANK_ATTR},
      {"lower band names", 13, 12, "  APRIL  ", PLAIN_DAY_ATTR},
      {"lower band names", 13, 36, "   MAY   ", PLAIN_DAY_ATTR},
      {"1 April, a Monday", 16, 9, " 1", PLAIN_DAY_ATTR},
      {"30 June alone in the last week row", 21, 54, " 30   ", PLAIN_DAY_ATTR},
      {"bottom rows blank", 22, 0, "     ", BLUE_BLANK_ATTR},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text[0] ? std::string(c.text) : std::string(1, '\0');
    EXPECT_EQ(screen_chars(run.console, c.row, c.col, static_cast<int>(text.size())), text);
    // Written blanks and untouched background are both spaces, so only the attribute tells them
    // apart, as at columns 77 and 78 of row 1.
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
      EXPECT_EQ(run.console.screen_cell(c.row, c.col + i).attribute, c.attr) << "column " << c.col + i;
  }
  // The 20-character left header starts at column 5, so its zero byte lands on 25; the table
  // covers that one alone, and this covers all three slots in both bands.
  for (int row : {2, 14})
    for (int col : {25, 50, 75}) EXPECT_EQ(run.console.screen_cell(row, col).character, 0);
  EXPECT_EQ(run.console.cursor_row(), 6);
  EXPECT_EQ(run.console.cursor_col(), 70);
}

// U is not handed back as a result: it returns to the page, where the following Esc yields 0.
TEST(Pager, ResultIsEscOrThePromptsAnswer) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> keys;
    int result;
  };
  const Case cases[] = {
      {"Esc on the page", {scan::ESC}, 0},
      {"A, then M at the prompt", {scan::A, scan::M}, scan::M},
      {"A, then Esc at the prompt", {scan::A, scan::ESC}, 0},
      {"A, then X at the prompt", {scan::A, scan::X}, scan::X},
      {"A, then U redraws; Esc then leaves", {scan::A, scan::U, scan::ESC}, 0},
      {"a scan code from 128 comes back negative", {scan::A, scan::F11}, scan::F11 - 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagerRun run({1991, 15, 3});
    ASSERT_TRUE(run.run(c.keys));
    EXPECT_EQ(run.result, c.result);
    // No key may be left over, which shows the pager did not return before the script's last key.
    EXPECT_EQ(run.console.keys_left(), 0u);
  }
}

TEST(Pager, PromptShowsOnTheBottomRowAndGoesAway) {
  PagerRun run({1991, 15, 3});
  // The run ends unfinished because the redrawn page waits for another key.
  ASSERT_FALSE(run.run({scan::A, scan::U}));
  ASSERT_EQ(run.console.frames.size(), 3u);  // the page, the prompt, the page redrawn
  const ScreenBuffer& prompt = run.console.frames[1];
  EXPECT_EQ(frame_chars(prompt, 24, 11, 46), PAGER_PROMPT);
  EXPECT_EQ(prompt[24 * SCREEN_COLS + 11].attribute, PROMPT_ATTR);
  EXPECT_EQ(frame_chars(prompt, 24, 0, 11), std::string(11, ' '));
  // Comparing whole screens also catches leftovers outside the prompt's row.
  EXPECT_EQ(run.console.frames[2], run.console.frames[0]);
}

TEST(Pager, TodayInTheSecondHalfOpensJulyToDecember) {
  PagerRun run({1991, 7, 9});
  ASSERT_TRUE(run.run({scan::ESC}));
  // page_start counts months from 0, so 6 is July.
  EXPECT_EQ(run.page_start, 6);
  EXPECT_EQ(screen_chars(run.console, 1, 12, 9), "  JULY   ");
  EXPECT_EQ(screen_chars(run.console, 13, 61, 9), "DECEMBER ");
  // The page stays as it was left, cursor highlighted, for the caller to cover.
  EXPECT_EQ(run.console.screen_cell(4, 74).attribute, CURSOR_ATTR);
}

TEST(Pager, PageStartKeepsTheLastPageDrawn) {
  PagerRun run({1991, 15, 3});
  ASSERT_TRUE(run.run({scan::PGDN, scan::ESC}));
  EXPECT_EQ(run.page_start, 6);
  PagerRun back({1991, 15, 3});
  // A preset start is overridden: March selects the page starting at 0, so the caller's value does
  // not choose the opening page.
  back.page_start = 6;
  ASSERT_TRUE(back.run({scan::ESC}));
  EXPECT_EQ(back.page_start, 0);  // today's page
}

TEST(Pager, EveryDayAttrIsPlainAfterARun) {
  PagerRun run({1991, 15, 3});
  // 0x42 is a marker the pager must replace in every cell of the grid.
  for (MonthRow& row : run.grid.rows) row.day_attr.fill(0x42);
  ASSERT_TRUE(run.run({scan::PGDN, scan::ESC}));
  for (const MonthRow& row : run.grid.rows)
    for (std::uint8_t a : row.day_attr) ASSERT_EQ(a, PLAIN_DAY_ATTR);
  // Looking through every frame, not just the final grid, shows the markers were cleared before
  // the first page was drawn rather than on the way out.
  for (const ScreenBuffer& frame : run.console.frames)
    for (const ScreenCell& cell : frame) ASSERT_NE(cell.attribute, 0x42);
}

}  // namespace
