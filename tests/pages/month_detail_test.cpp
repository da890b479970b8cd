/*
 * Plays scripted keys through the month-by-month display and checks which pages come up, what
 * stands on them and which value comes back. A key at the month prompt picks a page, the page then
 * waits for its own day keys, and Esc there returns to the month prompt; Esc at the month prompt,
 * or the end of a pass, leads to the main menu. The console keeps a copy of the screen at every
 * key wait, and the checks read those frames in order. Several tests let the script run out on
 * purpose, which stops the run at the wait they want to look at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "pages/detail_fixture.hpp"
#include "pages/month_detail.hpp"
#include "shell/main_menu.hpp"
#include "support/chrono_grid.hpp"
#include "support/golden.hpp"

namespace {

using namespace detail_fixture;

// Indexed 0-11, the same month numbers that the expected lists use.
const char* const MONTH_NAMES[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                     "MAY",     "JUNE",     "JULY",      "AUGUST",
                                     "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// The three blanks at the end belong to the prompt: it covers 53 cells, columns 15 to 67.
constexpr char MONTH_PROMPT[] = "Enter Function key or Space bar or ESC to continue   ";
constexpr int MONTH_PROMPT_COL = 15;
constexpr char KEYS_PROMPT_START[] = "Enter a Function Key";
constexpr int KEYS_PROMPT_COL = 9;

// The two prompts differ in column and wording, "Enter a Function" at 9 against "Enter Function"
// at 15, so a month prompt never passes for a page's prompt. The -1 leaves out the terminating
// null.
bool shows_keys_prompt(const WaitFrame& frame) {
  return frame.bottom.substr(KEYS_PROMPT_COL, sizeof KEYS_PROMPT_START - 1) == KEYS_PROMPT_START;
}

// The month whose page a frame shows, by the spelled-out name on row 1; -1 for none.
int month_on_page(const WaitFrame& frame) {
  // Blanks and null characters are dropped before comparing, so the spacing of the name does not
  // matter. Anything else on that stretch of row 1 would spoil the match and give -1.
  std::string name;
  for (char c : frame_text(frame, 1, 2, 75))
    if (c != ' ' && c != 0) name += c;
  for (int m = 0; m < 12; ++m)
    if (name == MONTH_NAMES[m]) return m;
  return -1;
}

// The months shown in turn: one entry per page, read while its day keys were awaited.
std::vector<int> months_shown(const FrameConsole& console) {
  // Month prompts and the menu are skipped. The scripts here answer each page with a single Esc,
  // so a page adds one entry.
  std::vector<int> months;
  for (const WaitFrame& frame : console.frames)
    if (shows_keys_prompt(frame)) months.push_back(month_on_page(frame));
  return months;
}

struct PassCase {
  const char* name;
  // One flat list for all three readers: a key too many or too few shifts every later key to the
  // wrong prompt.
  std::vector<std::uint8_t> keys;  // at the month prompts, the day-key prompts and the menu
  std::vector<int> months;
  int result;
};

// Esc at a page's day-key prompt hands the page straight back to the month prompt.
constexpr std::uint8_t ESC = scan::ESC, SPACE = scan::SPACE, F1 = scan::F1, F5 = scan::F1 + 4,
                       F8 = scan::F1 + 7, F10 = scan::F10, X = scan::X;

// For example, {SPACE, ESC} twelve times gives 24 keys, a whole pass.
std::vector<std::uint8_t> repeat(std::vector<std::uint8_t> keys, int times) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), keys.begin(), keys.end());
  return all;
}
std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Space takes the month numbered by the pages already shown in the pass. After F5 has shown May
// (4) as the first page, Space shows month 1, February; after six pages of F8 it goes on with
// month 6. The twelfth page ends the pass, so the next key, X or U, goes straight to the menu. The
// result is the scan code of the menu's key, 45 for X, except that Esc gives 0, Enter gives the
// same 50 as M, and P starts a new pass instead of returning.
const PassCase PASS_CASES[] = {
    {"SpaceShowsJanuaryToDecember", cat({repeat({SPACE, ESC}, 12), {X}}),
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 45},
    {"FunctionKeyDoesNotMoveTheCounter", {F5, ESC, SPACE, ESC, ESC, ESC}, {4, 1}, 0},
    {"F1AndF10", {F10, ESC, F1, ESC, ESC, X}, {9, 0}, 45},
    {"ShiftF9AndShiftF10", {scan::SHIFT_F9, ESC, scan::SHIFT_F10, ESC, ESC, scan::M},
     {10, 11}, 50},
    {"OtherKeysTakeTheNextMonth",
     {scan::A, ESC, scan::ENTER, ESC, scan::SHIFT_F1, ESC, scan::F11, ESC, ESC, X},
     {0, 1, 2, 3}, 45},
    {"TwelvePagesOfAnyMixEndThePass",
     cat({repeat({F8, ESC}, 6), repeat({SPACE, ESC}, 6), {scan::U}}),
     {7, 7, 7, 7, 7, 7, 6, 7, 8, 9, 10, 11}, 22},
    {"EscAtTheFirstPromptGoesToTheMenu", {ESC, X}, {}, 45},
    {"EscLaterEndsThePassAtOnce", {SPACE, ESC, SPACE, ESC, ESC, X}, {0, 1}, 45},
    {"MenuEscIsZero", {ESC, ESC}, {}, 0},
    {"MenuPStartsAgainFromJanuary", {SPACE, ESC, SPACE, ESC, ESC, scan::P, SPACE, ESC, ESC, X},
     {0, 1, 0}, 45},
    {"MenuEnterOnMainScreen", {ESC, scan::ENTER}, {}, 50},
};

TEST(MonthDetail, PassesOverTheMonths) {
  const YearGrid grid = chrono_year_grid(1992);
  for (const PassCase& c : PASS_CASES) {
    SCOPED_TRACE(c.name);
    NotesDir dir;
    FrameConsole console;
    for (std::uint8_t key : c.keys) console.push(key_scan(key));
    // The real main menu is passed in, so the last keys of each script test the way into it and
    // the value handed back.
    EXPECT_EQ(show_month_detail(console, dir.files(), grid, run_main_menu), c.result);
    // Too few keys would throw ScriptExhausted; this catches the opposite, a run that returned
    // before using them all.
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(months_shown(console), c.months);
    // Looking through pages and leaving them with Esc must not create the note files.
    EXPECT_TRUE(dir.file_names().empty());
  }
}

TEST(MonthDetail, FirstPromptOverTheScreenAsFound) {
  NotesDir dir;
  FrameConsole console;
  console.fill({'z', 0x07});
  // No key was pushed, so the run stops at its first wait. The frame is still there, because the
  // console records it before asking the script for a key.
  EXPECT_THROW(show_month_detail(console, dir.files(), chrono_year_grid(1992), run_main_menu), ScriptExhausted);
  ASSERT_EQ(console.frames.size(), 1u);
  const WaitFrame& frame = console.frames[0];
  // 15 cells of the old screen, 53 of the prompt and 80 - 15 - 53 = 12 old ones again.
  EXPECT_EQ(frame.bottom, std::string(MONTH_PROMPT_COL, 'z') + MONTH_PROMPT +
                              std::string(80 - MONTH_PROMPT_COL - (sizeof MONTH_PROMPT - 1), 'z'));
  EXPECT_EQ(frame.cells[24 * SCREEN_COLS + MONTH_PROMPT_COL].attribute, 0x4F);
  // The 24 rows above keep the fill, so the first prompt must not clear the screen.
  for (int i = 0; i < 24 * SCREEN_COLS; ++i) ASSERT_EQ(frame.cells[i], (ScreenCell{'z', 0x07}));
}

TEST(MonthDetail, LaterPromptsStandOnTheBottomFrameLine) {
  NotesDir dir;
  FrameConsole console;
  console.push({key_scan(SPACE), key_scan(ESC)});
  EXPECT_THROW(show_month_detail(console, dir.files(), chrono_year_grid(1992), run_main_menu), ScriptExhausted);
  // The waits are the first month prompt, January's day-key prompt, and the month prompt again
  // once Esc has left the page.
  ASSERT_EQ(console.frames.size(), 3u);
  const std::string bottom = console.frames[2].bottom;
  EXPECT_EQ(bottom.substr(MONTH_PROMPT_COL, sizeof MONTH_PROMPT - 1), MONTH_PROMPT);
  // On the PC character set these are the lower left corner and a line, and in columns 76 to 79 a
  // line, the lower right corner and two blanks: the prompt must not wipe the frame beside it.
  EXPECT_EQ(bottom.substr(0, 3), "\x20\xC0\xC4");  // the frame around the prompt
  EXPECT_EQ(bottom.substr(76, 4), "\xC4\xD9\x20\x20");
}

struct CellCase {
  const char* name;
  int year;
  std::uint8_t key;  // the month prompt's key
  int row;
  int col;
  const char* text;
};

// A 31-day month from a Saturday has a sixth week: 30 and 31 share the boxes of
// 23 and 24, at their bottom left.
const CellCase CELL_CASES[] = {
    {"Aug1992FirstIsSaturdayTopRight", 1992, F8, 5, 75, " 1"},
    {"Aug1992Sunday2", 1992, F8, 9, 9, " 2"},
    {"Aug1992Day23", 1992, F8, 21, 9, "23"},
    {"Aug1992Day24", 1992, F8, 21, 20, "24"},
    {"Aug1992Day30OnRow23", 1992, F8, 23, 2, "30"},
    {"Aug1992Day31OnRow23", 1992, F8, 23, 12, "31"},
    {"Aug1992Row23RestBlank", 1992, F8, 23, 23, "  "},
    {"Feb1992HasNoSixthWeek", 1992, scan::F1 + 1, 23, 2, "  "},
    {"Feb1992Leap29", 1992, scan::F1 + 1, 21, 75, "29"},
    {"Jan1985Tuesday1", 1985, F1, 5, 31, " 1"},
    {"Dec2985Year", 2985, scan::SHIFT_F10, 2, 68, "2 9 8 5"},
    {"Dec2985LeftYear", 2985, scan::SHIFT_F10, 2, 3, "2 9 8 5"},
};

// August 1992 begins on a Saturday, so six empty cells and 31 days need 37 cells, two more than
// five weeks hold, and the 30th opens a sixth week. February 1992 begins on a Saturday too, but 6
// + 29 is exactly 35, so the 29th ends week five and row 23 stays blank.
TEST(MonthDetail, DayNumbersStandInTheirBoxes) {
  for (const CellCase& c : CELL_CASES) {
    SCOPED_TRACE(c.name);
    NotesDir dir;
    FrameConsole console;
    console.push(key_scan(c.key));
    EXPECT_THROW(show_month_detail(console, dir.files(), chrono_year_grid(c.year), run_main_menu),
                 ScriptExhausted);
    // Frame 0 is the month prompt; frame 1 is the finished page, waiting for a day key.
    ASSERT_EQ(console.frames.size(), 2u);
    const std::string text = c.text;
    // The expected text sets how many cells are read: two for a day, seven for the spaced year "2
    // 9 8 5".
    EXPECT_EQ(frame_text(console.frames[1], c.row, c.col, static_cast<int>(text.size())), text);
  }
}

TEST(MonthDetail, GoldenAugust1992) {
  NotesDir dir;
  // The plain scripted console is enough, since the comparison takes the screen as the run left it
  // and needs no earlier frames.
  ScriptedConsole console;
  console.push(key_scan(F8));
  // The run stops at the page's day-key prompt: the page as the user first sees it.
  EXPECT_THROW(show_month_detail(console, dir.files(), chrono_year_grid(1992), run_main_menu), ScriptExhausted);
  EXPECT_TRUE(matches_golden(console, "detail_1992_aug.golden"));
}

}  // namespace
