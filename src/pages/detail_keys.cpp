#include "pages/detail_keys.hpp"

#include <cstdint>

#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "pages/detail_layout.hpp"
#include "pages/note_screen.hpp"

namespace {

constexpr char DETAIL_PROMPT[] = "Enter a Function Key or Direction key or (cr) for Notes or Esc";
// Black on cyan, blinking: the digits of the highlighted day.
constexpr std::uint8_t MARK_ATTR = 0xB0;

struct CellPosition {
  int row;
  int col;
};

// Esc during the walk and every function key hand the page back to the month prompt.
bool ends_walk(int key) {
  return key == scan::ESC || (key >= scan::F1 && key <= scan::F10) || key == scan::SHIFT_F9 ||
         key == scan::SHIFT_F10;
}

// Gives the non-blank characters of a cell the attribute; blanks keep theirs, so
// only digits change colour and an empty cell shows no mark.
void paint_cell(Console& console, CellPosition cell, std::uint8_t attribute) {
  for (int i = 0; i < 2; ++i) {
    console.set_cursor(cell.row, cell.col + i);
    const ScreenCell shown = console.read_cell_at_cursor();
    if (shown.character != ' ') console.write_cell_at_cursor(shown.character, attribute);
  }
}

// Moves the mark from previous to the cell of (week, weekday) and returns the
// cursor column: the first digit, or the second position when the first is blank.
int show_day_cursor(Console& console, CellPosition& previous, int week, int weekday) {
  const CellPosition cell{DETAIL_WEEK_ROWS[week], detail_cell_col(week, weekday)};
  paint_cell(console, previous, DETAIL_ATTR);
  paint_cell(console, cell, MARK_ATTR);
  const bool first_is_blank = console.screen_cell(cell.row, cell.col).character == ' ';
  const int col = first_is_blank ? cell.col + 1 : cell.col;
  console.set_cursor(cell.row, col);
  previous = cell;
  return col;
}

}  // namespace

int handle_detail_keys(Console& console, FileLayer& files, NoteKey& key, const YearGrid& grid,
                       int month) {
  int pressed = prompt_and_wait(console, PROMPT_MESSAGE_MODE, DETAIL_PROMPT, 25, 10);
  key.year = grid.rows[0].year;
  key.month = static_cast<std::int8_t>(grid.rows[month].month & 0xFF);
  if (pressed == 0) return 1;

  CellPosition previous{DETAIL_WEEK_ROWS[0], DETAIL_DAY_COLS[0]};
  console.set_cursor(previous.row, previous.col);
  int week = 0;
  for (;;) {
    // Any key that is not a move within the week row lands here: Up and Down
    // change the week, and every week is entered on its Sunday.
    if (ends_walk(pressed)) return 1;
    if (pressed == scan::UP && week > 0) --week;
    if (pressed == scan::DOWN && week < DETAIL_LAST_WEEK) ++week;
    int weekday = 0;
    for (;;) {
      const int col = show_day_cursor(console, previous, week, weekday);
      pressed = console.wait_key().scan;
      if (pressed == scan::RIGHT) {
        weekday = (weekday + 1) % DETAIL_WEEKDAYS;
      } else if (pressed == scan::LEFT) {
        if (weekday > 0) --weekday;
      } else if (pressed == scan::ENTER) {
        open_day_notes(console, files, grid, key, col, previous.row);
        weekday = (weekday + 1) % DETAIL_WEEKDAYS;
      } else {
        break;
      }
    }
  }
}
