#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/keys.hpp"
#include "pages/detail_fixture.hpp"
#include "pages/detail_keys.hpp"
#include "pages/month_detail_page.hpp"
#include "support/chrono_grid.hpp"

namespace {

using namespace detail_fixture;

// August 1992, as the page shows it (row, first column of each cell):
//   week 0 (row 5):  -  -  -  -  -  -  1      columns 9 20 31 42 53 64 75
//   week 1 (row 9):  2  3  4  5  6  7  8
//   week 2 (row 13): 9 10 11 12 13 14 15
//   week 3 (row 17): 16 .. 22
//   week 4 (row 21): 23 .. 29
//   week 5 (row 23): 30 31  -  -  -  -  -     columns 2 12 23 34 45 56 67
constexpr int AUGUST = 7;
constexpr int YEAR = 1992;

using Pos = std::pair<int, int>;  // (row, column) of the cursor

constexpr char KEYS_PROMPT[] = "Enter a Function Key or Direction key or (cr) for Notes or Esc";
constexpr int KEYS_PROMPT_COL = 9;

struct WalkCase {
  const char* name;
  std::uint8_t first;               // the key answering the prompt
  std::vector<std::uint8_t> walk;   // the keys during the walk, the last one ending it
  std::vector<Pos> cursor;          // where the cursor stood at each walk key
};

constexpr std::uint8_t UP = scan::UP, DOWN = scan::DOWN, LEFT = scan::LEFT, RIGHT = scan::RIGHT,
                       ESC = scan::ESC, ENTER = scan::ENTER;

// One-digit days put the cursor on their digit, two-digit days on the first
// digit, empty cells on their second position.
const WalkCase WALK_CASES[] = {
    {"FirstKeyDownStartsOnWeekOneSunday", DOWN, {ESC}, {{9, 10}}},
    {"FirstKeyUpStartsOnWeekZeroSunday", UP, {ESC}, {{5, 10}}},
    {"FirstKeyLeft", LEFT, {ESC}, {{5, 10}}},
    {"FirstKeyRight", RIGHT, {ESC}, {{5, 10}}},
    {"FirstKeyEnterOpensNothing", ENTER, {ESC}, {{5, 10}}},
    {"FirstKeySpace", scan::SPACE, {ESC}, {{5, 10}}},
    {"RightAcrossTheWeekAndBackToSunday",
     DOWN,
     {RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, ESC},
     {{9, 10}, {9, 21}, {9, 32}, {9, 43}, {9, 54}, {9, 65}, {9, 76}, {9, 10}}},
    {"LeftOnSundayStays", DOWN, {LEFT, RIGHT, LEFT, LEFT, ESC},
     {{9, 10}, {9, 10}, {9, 21}, {9, 10}, {9, 10}}},
    {"TwoDigitDaysOnTheirFirstDigit", DOWN, {DOWN, RIGHT, ESC}, {{9, 10}, {13, 10}, {13, 20}}},
    {"UpInWeekZeroKeepsTheWeek", DOWN, {UP, RIGHT, RIGHT, UP, ESC},
     {{9, 10}, {5, 10}, {5, 21}, {5, 32}, {5, 10}}},
    {"EveryWeekIsEnteredOnSunday", DOWN, {RIGHT, RIGHT, DOWN, RIGHT, UP, ESC},
     {{9, 10}, {9, 21}, {9, 32}, {13, 10}, {13, 20}, {9, 10}}},
    {"DownToTheSixthWeekAndNoFurther",
     DOWN,
     {DOWN, DOWN, DOWN, DOWN, RIGHT, RIGHT, DOWN, ESC},
     {{9, 10}, {13, 10}, {17, 9}, {21, 9}, {23, 2}, {23, 12}, {23, 24}, {23, 2}}},
    {"OtherKeysGoBackToSunday", DOWN,
     {RIGHT, RIGHT, scan::SPACE, RIGHT, scan::A, RIGHT, scan::PGDN, ESC},
     {{9, 10}, {9, 21}, {9, 32}, {9, 10}, {9, 21}, {9, 10}, {9, 21}, {9, 10}}},
    {"SaturdayOfWeekZeroIsTheFirst", UP, {LEFT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, ESC},
     {{5, 10}, {5, 10}, {5, 21}, {5, 32}, {5, 43}, {5, 54}, {5, 65}, {5, 76}}},
    {"FunctionKeyEndsTheWalk", DOWN, {RIGHT, scan::F3}, {{9, 10}, {9, 21}}},
    {"ShiftF10EndsTheWalk", UP, {scan::SHIFT_F10}, {{5, 10}}},
    {"F10EndsTheWalk", UP, {scan::F10}, {{5, 10}}},
};

// The first column of each cell: weeks 0-4 at the top right of the boxes, week 5
// at the bottom left on row 23.
const int WEEK_COLS[7] = {9, 20, 31, 42, 53, 64, 75};
const int SIXTH_WEEK_COLS[7] = {2, 12, 23, 34, 45, 56, 67};

// The positions of the cursor's cell that hold something other than a blank:
// the only ones that may carry the mark.
std::vector<Pos> ink_of_cell_at(const WaitFrame& frame, Pos cursor) {
  const int* cols = cursor.first == 23 ? SIXTH_WEEK_COLS : WEEK_COLS;
  std::vector<Pos> ink;
  for (int d = 0; d < 7; ++d) {
    if (cursor.second != cols[d] && cursor.second != cols[d] + 1) continue;
    for (int c = cols[d]; c < cols[d] + 2; ++c)
      if (frame.cells[cursor.first * SCREEN_COLS + c].character != ' ')
        ink.push_back({cursor.first, c});
    return ink;
  }
  ADD_FAILURE() << "the cursor is on no cell: " << cursor.first << "," << cursor.second;
  return ink;
}

std::vector<Pos> marked(const WaitFrame& frame) {
  std::vector<Pos> out;
  for (int i = 0; i < SCREEN_CELLS; ++i)
    if (frame.cells[i].attribute == 0xB0) out.push_back({i / SCREEN_COLS, i % SCREEN_COLS});
  return out;
}

TEST(DetailKeys, CursorWalk) {
  const YearGrid grid = chrono_year_grid(YEAR);
  for (const WalkCase& c : WALK_CASES) {
    SCOPED_TRACE(c.name);
    NotesDir dir;
    FrameConsole console;
    draw_month_page(console, grid, AUGUST);
    console.push(key_scan(c.first));
    for (std::uint8_t key : c.walk) console.push(key_scan(key));
    NoteKey key;
    EXPECT_EQ(handle_detail_keys(console, dir.files(), key, grid, AUGUST), 1);
    EXPECT_EQ(console.keys_left(), 0u);
    ASSERT_EQ(console.frames.size(), c.cursor.size() + 1);
    EXPECT_EQ(console.frames[0].bottom.substr(KEYS_PROMPT_COL, sizeof KEYS_PROMPT - 1),
              KEYS_PROMPT);
    for (std::size_t i = 0; i < c.cursor.size(); ++i) {
      SCOPED_TRACE("walk key " + std::to_string(i));
      const WaitFrame& frame = console.frames[i + 1];
      EXPECT_EQ(Pos(frame.cursor_row, frame.cursor_col), c.cursor[i]);
      // Exactly the digits of the cursor's cell are marked.
      EXPECT_EQ(marked(frame), ink_of_cell_at(frame, c.cursor[i]));
    }
    // Nothing was opened, and the last cell stays marked on the page.
    EXPECT_TRUE(dir.file_names().empty());
    EXPECT_EQ(marked(console.frames.back()), marked(WaitFrame{0, 0, {}, console.cells()}));
  }
}

TEST(DetailKeys, MarkingChangesOnlyAttributesOfDigits) {
  const YearGrid grid = chrono_year_grid(YEAR);
  NotesDir dir;
  FrameConsole page;
  draw_month_page(page, grid, AUGUST);
  FrameConsole console;
  draw_month_page(console, grid, AUGUST);
  // Down, then along week 1 to Tuesday the 4th.
  console.push({key_scan(DOWN), key_scan(RIGHT), key_scan(RIGHT), key_scan(ESC)});
  NoteKey key;
  handle_detail_keys(console, dir.files(), key, grid, AUGUST);
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const ScreenCell before = page.screen_cell(r, c), after = console.screen_cell(r, c);
      ASSERT_EQ(after.character, before.character) << r << "," << c;
      const bool is_mark = r == 9 && c == 32;  // the digit 4; column 31 is a blank
      ASSERT_EQ(after.attribute, is_mark ? 0xB0 : before.attribute) << r << "," << c;
    }
}

struct PromptCase {
  const char* name;
  std::uint8_t first;
};

TEST(DetailKeys, PromptKeysThatEndAtOnceStillFillTheKey) {
  const PromptCase cases[] = {
      {"Esc", ESC}, {"F1", scan::F1}, {"F10", scan::F10}, {"ShiftF9", scan::SHIFT_F9},
      {"ShiftF10", scan::SHIFT_F10}};
  const YearGrid grid = chrono_year_grid(2985);
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    NotesDir dir;
    FrameConsole console;
    draw_month_page(console, grid, 11);
    const ScreenBuffer page = console.cells();
    console.push(key_scan(c.first));
    NoteKey key{0, 99, -1};
    EXPECT_EQ(handle_detail_keys(console, dir.files(), key, grid, 11), 1);
    EXPECT_EQ(console.frames.size(), 1u);
    EXPECT_EQ(key.year, 2985);
    EXPECT_EQ(key.month, 11);
    EXPECT_EQ(key.day, 99);  // the day is the note screen's to find
    EXPECT_EQ(console.cells(), page);
  }
}

// Answers the note screen by itself: every message gets Enter, every key the
// note window asks for gets Esc, and the window's date line is kept. The other
// keys come from the script.
class NoteAnsweringConsole : public FrameConsole {
 public:
  KeyEvent wait_key() override {
    if (screen_text(11, 20, 6) == "DATE :") {
      if (!in_window) dates.push_back(screen_text(11, 27, 11));
      in_window = true;
      if (screen_text(24, 14, 7) == "Enter :") ++day_prompts;
      return key_scan(scan::ESC);
    }
    in_window = false;
    if (screen_text(24, 9, 5) == "Error") {
      ++messages;
      return key_scan(scan::ENTER);
    }
    return FrameConsole::wait_key();
  }
  std::string screen_text(int row, int col, int len) {
    std::string out;
    for (int c = col; c < col + len; ++c) out += static_cast<char>(screen_cell(row, c).character);
    return out;
  }
  std::vector<std::string> dates;  // one per note window opened
  int messages = 0;
  int day_prompts = 0;  // the add-or-update question of a day with notes
  bool in_window = false;
};

struct EnterCase {
  const char* name;
  std::vector<std::uint8_t> keys;  // the prompt's key and the walk up to the Enter
  Pos opened;                      // where the cursor stood at Enter
  const char* date;                // the note window's date line
  Pos after;                       // where the cursor stands afterwards
};

const EnterCase ENTER_CASES[] = {
    {"TwoDigitDay", {DOWN, DOWN, RIGHT, RIGHT}, {13, 31}, "AUG 11,1992", {13, 42}},
    {"OneDigitDay", {DOWN, RIGHT}, {9, 21}, "AUG  3,1992", {9, 32}},
    {"SixthWeekDay", {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, RIGHT}, {23, 12}, "AUG 31,1992",
     {23, 24}},
    {"SaturdayMovesOnToSunday", {UP, LEFT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT}, {5, 76},
     "AUG  1,1992", {5, 10}},
    {"EmptyCell", {UP, RIGHT}, {5, 21}, "AUG   ,1992", {5, 32}},
};

TEST(DetailKeys, EnterOpensTheDayUnderTheCursor) {
  const YearGrid grid = chrono_year_grid(YEAR);
  for (const EnterCase& c : ENTER_CASES) {
    SCOPED_TRACE(c.name);
    NotesDir dir;
    NoteAnsweringConsole console;
    draw_month_page(console, grid, AUGUST);
    for (std::uint8_t key : c.keys) console.push(key_scan(key));
    console.push({key_scan(ENTER), key_scan(ESC)});
    NoteKey key;
    EXPECT_EQ(handle_detail_keys(console, dir.files(), key, grid, AUGUST), 1);
    EXPECT_EQ(console.keys_left(), 0u);
    ASSERT_EQ(console.dates.size(), 1u);
    EXPECT_EQ(console.dates[0], c.date);
    EXPECT_EQ(console.messages, 2);  // first use: neither note file is there yet
    EXPECT_EQ(dir.file_names().size(), 2u);
    // The walk frames: the one at Enter, then the one after the note screen.
    const std::size_t n = console.frames.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(Pos(console.frames[n - 2].cursor_row, console.frames[n - 2].cursor_col), c.opened);
    EXPECT_EQ(Pos(console.frames[n - 1].cursor_row, console.frames[n - 1].cursor_col), c.after);
    // The page came back whole: only the mark moved.
    EXPECT_EQ(marked(console.frames[n - 1]), ink_of_cell_at(console.frames[n - 1], c.after));
  }
}

TEST(DetailKeys, EnterAgainFindsTheStoredNote) {
  const YearGrid grid = chrono_year_grid(YEAR);
  NotesDir dir;
  NoteAnsweringConsole console;
  draw_month_page(console, grid, AUGUST);
  // The 2nd, then back along the week to it again: the second time the day has
  // a note, so the note screen asks whether to add one or go through them.
  console.push({key_scan(DOWN), key_scan(ENTER), key_scan(LEFT), key_scan(ENTER), key_scan(ESC)});
  NoteKey key;
  handle_detail_keys(console, dir.files(), key, grid, AUGUST);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(console.dates, (std::vector<std::string>{"AUG  2,1992", "AUG  2,1992"}));
  EXPECT_EQ(console.messages, 2);
  EXPECT_EQ(console.day_prompts, 1);
}

}  // namespace
