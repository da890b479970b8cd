#include "shell/run_program.hpp"

#include <cstdint>

#include "shell/year_driver.hpp"
#include "console/keys.hpp"
#include "shell/banner.hpp"
#include "shell/start_screen.hpp"

int run_program(Console& console, FileLayer& files) {
  // The two values the start screen asks for live for the whole run; byte 31 of
  // the quotation is never typed into, so it always ends as a zero-terminated text.
  std::int16_t year = 0;
  char quotation[QUOTATION_BYTES] = {};
  for (;;) {
    int result = run_start_screen(console, year, quotation);
    if (result != 0) result = show_quotation_banner(console, quotation, 0);
    if (result != 0) result = run_year_views(console, files, year);
    // The main menu's "Main screen" asks for a new year and quotation.
    if (result != scan::M) return result;
  }
}
