// Where the cursor goes on the 1991 pages (1 January 1991 is a Tuesday), key by
// key, with today pinned; positions are 0-based screen cells.

#include <gtest/gtest.h>

#include <vector>

#include "console/keys.hpp"
#include "pages/pager_harness.hpp"

namespace {

// Runs a table of key sequences through the pager, a fresh harness for each case, and compares the
// cursor's cell, its date key and the page shown with fixed values. The harness's own check then
// confirms the cell against the year grid. Take care with the short names: U is the Up arrow,
// while scan::U is the letter key that answers the prompt.
constexpr std::uint8_t R = scan::RIGHT, L = scan::LEFT, U = scan::UP, D = scan::DOWN;
constexpr std::uint8_t PGUP = scan::PGUP, PGDN = scan::PGDN;
constexpr std::uint8_t OTHER = scan::A;  // brings up the prompt; the next key answers it

// Decides whether run_keys treats the following key as a prompt answer, so a page key missing from
// this list would swallow the key after it.
bool is_page_key(std::uint8_t key) {
  return key == R || key == L || key == U || key == D || key == PGUP || key == PGDN;
}

// Presses the keys in order; a key the page does not act on takes the key after
// it as the prompt's answer.
void run_keys(PagerHarness& h, const std::vector<std::uint8_t>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint8_t key = keys[i];
    // The answer is queued before the press because the prompt reads it during that call, and ++i
    // keeps it from being pressed on the page as well. For {U, OTHER, scan::U} this makes two
    // presses, with scan::U going to the prompt.
    if (!is_page_key(key) && i + 1 < keys.size()) h.console.push(key_scan(keys[++i]));
    h.press(key);
  }
}

struct CursorCase {
  const char* name;
  // Written year, day, month, with the month 1-based, whereas key_month below is 0-based: {1991,
  // 15, 3} goes with key_month 2.
  SystemDate today;
  std::vector<std::uint8_t> keys;
  int row, col;  // the cursor: first character of the highlighted day
  // The day here can differ from the one highlighted: Right from 15 March moves to column 73, the
  // 16th, with the day still 15, and Up from 1 April lands on 14 January with 0.
  int key_day, key_month;
  int page_start;
};

// Weekdays are three columns apart, and a one-digit day starts one column further right than a
// two-digit one: 15 March is at column 70, but 1 March, also a Friday, is at 71.
const CursorCase CASES[] = {
    {"today 15 March", {1991, 15, 3}, {}, 6, 70, 15, 2, 0},
    {"today 7 September opens July-December", {1991, 7, 9}, {}, 4, 74, 7, 8, 6},
    {"today 29 February 1992, not in 1991: day 1", {1992, 29, 2}, {}, 4, 46, 1, 1, 0},
    {"Right within a week keeps the date's day", {1991, 15, 3}, {R}, 6, 73, 15, 2, 0},
    {"Right from Saturday 16 March to 1 April", {1991, 15, 3}, {R, R}, 16, 10, 1, 3, 0},
    {"Right from Thursday 31 January to 1 February", {1991, 31, 1}, {R}, 4, 46, 1, 1, 0},
    {"Right on 30 June shows 1 July", {1991, 30, 6}, {R}, 4, 10, 1, 6, 6},
    {"Right on 31 December shows 1 January", {1991, 31, 12}, {R}, 4, 13, 1, 0, 0},
    {"Left from Sunday 14 April to 1 March", {1991, 14, 4}, {L}, 4, 71, 1, 2, 0},
    {"Left from Sunday 7 April to 1 March", {1991, 7, 4}, {L}, 4, 71, 1, 2, 0},
    {"Left from Friday 1 February to 1 January", {1991, 1, 2}, {L}, 4, 13, 1, 0, 0},
    {"Left on 1 July shows 1 June", {1991, 1, 7}, {L}, 16, 74, 1, 5, 0},
    {"Left on 1 January stays", {1991, 1, 1}, {L}, 4, 13, 1, 0, 0},
    {"Left on Sunday 13 January stays", {1991, 13, 1}, {L}, 6, 6, 13, 0, 0},
    {"Left within a week", {1991, 15, 4}, {L}, 18, 6, 15, 3, 0},
    {"Up from 1 April onto the 14th of January", {1991, 1, 4}, {U}, 6, 9, 0, 0, 0},
    {"Up on the top week row stays", {1991, 3, 1}, {U}, 4, 19, 3, 0, 0},
    {"Down from Sunday 31 March onto the 9th of June", {1991, 31, 3}, {D}, 18, 56, 0, 5, 0},
    {"Down from 29 January onto an empty row: 1 April", {1991, 29, 1}, {D}, 16, 10, 29, 3, 0},
    {"Down on the bottom week row stays", {1991, 30, 6}, {D}, 21, 55, 30, 5, 0},
    {"Down past April's last week stays on 30 April", {1991, 23, 4}, {D, D}, 20, 12, 23, 3, 0},
    {"Down from Friday 26 April: 30 April, the last day", {1991, 26, 4}, {D}, 20, 12, 26, 3, 0},
    {"Down from Saturday 29 June: 30 June, the last day", {1991, 29, 6}, {D}, 21, 55, 29, 5, 0},
    {"Up into January, then U at the prompt: the 10th", {1991, 1, 4}, {U, OTHER, scan::U}, 5, 18,
     0, 0, 0},
    {"Right, then U at the prompt: today again", {1991, 15, 3}, {R, OTHER, scan::U}, 6, 70, 15,
     2, 0},
    {"PgDn shows July-December on 1 July", {1991, 15, 3}, {PGDN}, 4, 10, 1, 6, 6},
    {"PgDn then PgUp come back to today", {1991, 15, 3}, {PGDN, PGUP}, 6, 70, 15, 2, 0},
    {"PgUp with today in September stays on today", {1991, 7, 9}, {PGUP}, 4, 74, 7, 8, 6},
    {"PgDn with today in September stays on today", {1991, 7, 9}, {PGDN}, 4, 74, 7, 8, 6},
};

TEST(PagerCursor, MovesOn1991Pages) {
  for (const CursorCase& c : CASES) {
    SCOPED_TRACE(c.name);
    PagerHarness h(1991, c.today);
    run_keys(h, c.keys);
    // Fatal because the harness does not make the cursor ready again once the pager has left, so
    // the values below would mean nothing.
    ASSERT_FALSE(h.left);
    EXPECT_EQ(h.cursor().cursor_row, c.row);
    EXPECT_EQ(h.cursor().cursor_col, c.col);
    EXPECT_EQ(h.cursor().cursor_key.day, c.key_day);
    EXPECT_EQ(h.cursor().cursor_key.month, c.key_month);
    EXPECT_EQ(h.cursor().cursor_key.year, 1991);
    EXPECT_EQ(h.page_start, c.page_start);
    // Highlighted alone, on the day the grid has there, screen cursor on it.
    EXPECT_EQ(cursor_fault(h), "");
    // Only prompt answers are ever queued, so a key left over means a prompt did not appear.
    EXPECT_EQ(h.console.keys_left(), 0u);
  }
}

}  // namespace
