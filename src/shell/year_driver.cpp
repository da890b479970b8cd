#include "shell/year_driver.hpp"

#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "pages/month_detail.hpp"
#include "pages/pager.hpp"
#include "shell/main_menu.hpp"

namespace {

constexpr char SUMMARY_PROMPT[] = "To view Month Summary, Press a key or ESC to continue";
constexpr int SUMMARY_PROMPT_ROW = 25;
constexpr int SUMMARY_PROMPT_COL = 12;

void clear_whole_screen(void* console) { static_cast<Console*>(console)->clear_screen(); }

}  // namespace

void build_year_grid(Console& console, std::int16_t year, YearGrid& grid) {
  build_year_grid(year, grid, clear_whole_screen, &console);
}

int run_year_views(Console& console, FileLayer& files, std::int16_t year) {
  year = shown_year(year);
  YearGrid grid;
  for (;;) {
    // A U, from the menu or from the detail view, lays the year out afresh and
    // opens the pager again on January to June.
    build_year_grid(console, year, grid);
    std::int16_t page_start = 0;
    while (show_three_month_pages(console, files, grid, page_start, year) == scan::U) {
    }
    int result = prompt_and_wait(console, PROMPT_MENU_MODE, SUMMARY_PROMPT, SUMMARY_PROMPT_ROW,
                                 SUMMARY_PROMPT_COL, run_main_menu);
    if (result == scan::U) continue;
    if (result == scan::P) result = show_month_detail(console, files, grid, run_main_menu);
    if (result == scan::U) continue;
    return result;
  }
}
