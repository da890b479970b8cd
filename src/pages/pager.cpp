/*
 * Runs the half-year pager: the session is opened once, then the cursor is readied before each key
 * until one ends the loop.
 */
#include "pages/pager.hpp"

#include "pages/pager_session.hpp"

int show_three_month_pages(Console& console, FileLayer& files, YearGrid& grid,
                           std::int16_t& page_start, std::int16_t year) {
  PagerSession session{console, files, grid, page_start, year};
  open_pager(session);
  for (;;) {
    ready_pager_cursor(session);
    int result = 0;
    if (act_on_pager_key(session, console.wait_key().scan, result)) return result;
  }
}
