#pragma once
// One run of the three-month pager, split into the steps its key loop takes so
// that a test can drive it key by key and look at the cursor in between.

#include <cstdint>

#include "calendar/year_grid.hpp"
#include "console/console.hpp"
#include "pages/pager_cursor.hpp"

class FileLayer;

inline constexpr char PAGER_PROMPT[] = "Enter one of the direction keys or ESC to quit";
inline constexpr int PAGER_PROMPT_ROW = 25;  // 1-based, the bottom row
inline constexpr int PAGER_PROMPT_COL = 12;  // 1-based

// Everything one call of the pager works on; it lives on that call's stack.
struct PagerSession {
  Console& console;
  FileLayer& files;
  YearGrid& grid;
  std::int16_t& page_start;
  std::int16_t year;
  PagerCursor cursor{};
};

// Entry: every day_attr to PLAIN_DAY_ATTR, the cursor date to today in the year
// shown, the page holding today drawn and the cursor placed on today.
void open_pager(PagerSession& session);

// Draws the page, first switching page_start to the other half-year when the
// cursor month is there, and places the cursor on the cursor date.
void draw_pager_for_cursor(PagerSession& session);

// Before each key: the cursor settled onto a day number and highlighted.
void ready_pager_cursor(PagerSession& session);

// Acts on one key read on the page. Returns true when the pager is to be left,
// with result 0 for Esc or the key that answered the prompt (sign-widened).
bool act_on_pager_key(PagerSession& session, std::uint8_t scan_code, int& result);
