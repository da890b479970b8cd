#pragma once
// The pager's day cursor. It is a screen position, not a grid index: every
// routine finds its way by reading characters back from the page (a blank is
// empty space, anything else is part of a day number). It carries a date whose
// month always names the month under the cursor, for the note screen.

#include <array>
#include <cstdint>

#include "console/console.hpp"
#include "notes/note_key.hpp"

inline constexpr std::uint8_t PLAIN_DAY_ATTR = 0x7F;  // white on light grey
inline constexpr std::uint8_t CURSOR_ATTR = 0x30;     // black on cyan
inline constexpr std::uint8_t BLANK_CHAR = 0x20;

inline constexpr int UPPER_FIRST_WEEK_ROW = 4;
inline constexpr int UPPER_LAST_WEEK_ROW = 9;
inline constexpr int LOWER_FIRST_WEEK_ROW = 16;
inline constexpr int LOWER_LAST_WEEK_ROW = 21;
// The week row a change of band lands on: the third, which always holds seven days.
inline constexpr int UPPER_THIRD_WEEK_ROW = 6;
inline constexpr int LOWER_THIRD_WEEK_ROW = 18;

struct PagerCursor {
  std::int16_t cursor_col = 0;  // screen column, 0-based
  std::int16_t cursor_row = 0;  // screen row, 0-based
  std::int16_t first_col = 0;   // blank column in front of Sunday's digits
  std::int16_t last_col = 0;    // second digit position of Saturday
  std::int16_t scan_limit = 0;  // last column a rightward move counts as the month's
  NoteKey cursor_key{};         // year shown, day, month 0-11
  std::int16_t day_read = 0;    // last number read by read_day_number
};

// Where a month's day cells lie, by its position on the page (month mod 6).
struct MonthFrame {
  std::int16_t first_row;
  std::int16_t first_col;
  std::int16_t last_col;
  std::int16_t scan_limit;
};

inline constexpr std::array<MonthFrame, 6> MONTH_FRAMES = {{
    {4, 5, 25, 28},    // January, July
    {4, 29, 49, 53},   // February, August
    {4, 54, 74, 75},   // March, September
    {16, 5, 25, 28},   // April, October
    {16, 29, 49, 53},  // May, November
    {16, 54, 74, 75},  // June, December
}};

// What a step routine tells the pager.
enum StepResult : int {
  STEP_NEXT_MONTH = 1,      // cursor date is day 1 of the next month: place it anew
  STEP_PREVIOUS_MONTH = 2,  // cursor date is day 1 of the previous month: place it anew
  STEP_IN_PAGE = 4,         // moved within the page
  STEP_BAND_ABOVE = 5,      // went into the month above
  STEP_BAND_BELOW = 6,      // went into the month below
};

// The character at (row, col); the screen cursor is left there.
std::uint8_t read_char_at(Console& console, int row, int col);
// True when (row, col) holds a blank; the screen cursor is left there.
bool is_blank_at(Console& console, int row, int col);
// The day number at the cursor read from two characters (a blank first reads 0,
// a blank second is skipped); also stored in day_read.
std::int16_t read_day_number(Console& console, PagerCursor& cursor);
// The number at (row, col), read as read_day_number reads it.
std::int16_t read_number_at(Console& console, int row, int col);
// Sets first_col, last_col and scan_limit for cursor_key.month without moving
// the cursor; false (nothing changed) for a month outside 0-11.
bool apply_month_frame(PagerCursor& cursor);
// Sets the frame of cursor_key.month and moves to its first position; a month
// outside 0-11 changes nothing.
void set_month_frame(PagerCursor& cursor);
// Puts the cursor on day cursor_key.day of month cursor_key.month, or on day 1
// (and cursor_key.day to 1) when the month has no such day.
void locate_cursor_date(Console& console, PagerCursor& cursor);
// Brings the cursor onto the first character of a day number at or right of it;
// past the end of a row it goes on to the month below, or in the lower band
// back to the last day of the month.
void settle_cursor(Console& console, PagerCursor& cursor);
// Paints the day number under the cursor in CURSOR_ATTR; screen cursor on it.
void highlight_cursor(Console& console, PagerCursor& cursor);
// Paints the day number under the cursor back in PLAIN_DAY_ATTR.
void unhighlight_cursor(Console& console, PagerCursor& cursor);

// The day to the right; past the row's last day, day 1 of the next month
// (January after December).
StepResult step_cursor_right(Console& console, PagerCursor& cursor);
// The day to the left; before the row's first day, day 1 of the previous month
// (nothing in January).
StepResult step_cursor_left(Console& console, PagerCursor& cursor);
// One week row up, across into the month above from the lower band's top row.
StepResult step_cursor_up(Console& console, PagerCursor& cursor);
// One week row down, across into the month below from the upper band's last row.
StepResult step_cursor_down(Console& console, PagerCursor& cursor);
