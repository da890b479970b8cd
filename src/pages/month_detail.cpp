#include "pages/month_detail.hpp"

#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "pages/detail_keys.hpp"
#include "pages/month_detail_page.hpp"
#include "notes/note_key.hpp"

namespace {

constexpr char MONTH_PROMPT[] = "Enter Function key or Space bar or ESC to continue   ";
constexpr int MONTHS = 12;

// The month a prompt key asks for: F1-F10 are January to October, Shift+F9 and
// Shift+F10 November and December; any other key takes the next month in turn.
int month_for_key(int key, int counter) {
  if (key >= scan::F1 && key <= scan::F10) return key - scan::F1;
  if (key == scan::SHIFT_F9) return 10;
  if (key == scan::SHIFT_F10) return 11;
  return counter;
}

}  // namespace

int show_month_detail(Console& console, FileLayer& files, const YearGrid& grid, MenuScreen menu) {
  NoteKey key;
  for (;;) {
    // A pass shows at most twelve pages, however each was chosen; a function key
    // picks a month without moving the count.
    for (int counter = 0; counter < MONTHS; ++counter) {
      const int pressed = prompt_and_wait(console, PROMPT_MESSAGE_MODE, MONTH_PROMPT, 25, 16);
      if (pressed == 0) break;
      const int month = month_for_key(pressed, counter);
      draw_month_page(console, grid, month);
      handle_detail_keys(console, files, key, grid, month);
    }
    const int choice = prompt_and_wait(console, PROMPT_MENU_MODE, "", 25, 1, menu);
    if (choice != scan::P) return choice;
  }
}
