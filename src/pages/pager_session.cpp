/*
 * Runs the pager as steps over one PagerSession, whose cursor date and page_start settle what is
 * drawn. Opening sets the date to today and draws the page; after that the cursor is readied
 * before each key and the key is then acted on. A key may move the cursor, flip the half-year,
 * open the notes or end the run through the bool return and result. Months count from 0, so
 * page_start is 0 for January or 6 for July.
 */
#include "pages/pager_session.hpp"

#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "pages/note_screen.hpp"
#include "pages/pager_draw.hpp"

namespace {

constexpr std::int16_t FIRST_HALF = 0;
constexpr std::int16_t SECOND_HALF = 6;

std::int16_t other_half(std::int16_t page_start) {
  return page_start == FIRST_HALF ? SECOND_HALF : FIRST_HALF;
}

bool month_on_page(int month, std::int16_t page_start) {
  return month >= page_start && month < page_start + 6;
}

// The cursor date is today's day and month, in the year shown: today's year is
// not used, so today is marked in whatever year the user chose.
void cursor_date_from_today(PagerSession& session) {
  const SystemDate today = session.console.get_system_date();
  session.cursor.cursor_key.day = today.day;
  session.cursor.cursor_key.month = static_cast<std::int8_t>(today.month - 1);
  session.cursor.cursor_key.year = session.year;
}

// After Right or Left into another month: place the cursor on its day 1,
// drawing the other half-year when the month lies there.
void place_in_new_month(PagerSession& session) {
  // Right from 30 June gives month 6, outside 0 to 5, so the July half is drawn; Right from
  // December gives month 0 and brings the January half back.
  if (month_on_page(session.cursor.cursor_key.month, session.page_start))
    locate_cursor_date(session.console, session.cursor);
  else
    draw_pager_for_cursor(session);
}

}  // namespace

void open_pager(PagerSession& session) {
  // Comes before the draw, which paints each day cell in its day_attr.
  for (MonthRow& row : session.grid.rows) row.day_attr.fill(PLAIN_DAY_ATTR);
  cursor_date_from_today(session);
  draw_pager_for_cursor(session);
}

void draw_pager_for_cursor(PagerSession& session) {
  const int month = session.cursor.cursor_key.month;
  draw_pager_page(session.console, session.grid, session.page_start);
  // A month in the other half causes a second draw that replaces the first; a month outside 0 to
  // 11 would leave the page as it is.
  const bool other_page = session.page_start == FIRST_HALF ? month >= 6 && month <= 11
                                                           : month >= 0 && month <= 5;
  if (other_page) {
    session.page_start = other_half(session.page_start);
    draw_pager_page(session.console, session.grid, session.page_start);
  }
  locate_cursor_date(session.console, session.cursor);
}

void ready_pager_cursor(PagerSession& session) {
  session.cursor.cursor_key.year = session.year;
  // Settling comes first because a step can leave the cursor off a day number, and the highlight
  // belongs on one.
  settle_cursor(session.console, session.cursor);
  highlight_cursor(session.console, session.cursor);
}

bool act_on_pager_key(PagerSession& session, std::uint8_t scan_code, int& result) {
  Console& console = session.console;
  PagerCursor& cursor = session.cursor;
  switch (scan_code) {
    case scan::RIGHT:
      if (step_cursor_right(console, cursor) == STEP_NEXT_MONTH) place_in_new_month(session);
      return false;
    case scan::LEFT:
      if (step_cursor_left(console, cursor) == STEP_PREVIOUS_MONTH) place_in_new_month(session);
      return false;
    case scan::UP:
      // Crossing bands moves three months, which stays within the six on the page, so the result
      // calls for no redraw.
      step_cursor_up(console, cursor);
      return false;
    case scan::DOWN:
      step_cursor_down(console, cursor);
      return false;
    case scan::PGUP:
    case scan::PGDN:
      session.page_start = other_half(session.page_start);
      if (session.page_start == SECOND_HALF) {
        cursor.cursor_key.month = 6;
        cursor.cursor_key.day = 1;
      } else {
        cursor_date_from_today(session);
      }
      draw_pager_for_cursor(session);
      return false;
    case scan::ENTER:
      open_day_notes(console, session.files, session.grid, cursor.cursor_key, cursor.cursor_col,
                     cursor.cursor_row);
      return false;
    case scan::ESC:
      result = 0;
      return true;
    default: {
      const std::int8_t answer = prompt_and_wait(console, PROMPT_MESSAGE_MODE, PAGER_PROMPT,
                                                 PAGER_PROMPT_ROW, PAGER_PROMPT_COL);
      if (answer == static_cast<std::int8_t>(scan::U)) {
        draw_pager_for_cursor(session);
        return false;
      }
      // The signed byte widens with its sign, so an answer of 0x90 would become -112.
      result = answer;
      return true;
    }
  }
}
